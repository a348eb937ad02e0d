# SPDX-License-Identifier: GPL-3.0-or-later
"""The VAT (MTD) API 1.0 in the emulator: obligations, submit, view, with
HMRC's rules on the dates and the return's body, and a Gov-Test-Scenario
switch for each error. Obligations are the calendar quarters (period keys
YYAn, n the quarter) up to one quarter after --today, plus the yearly
period "#001" of the year before; a quarter is fulfilled once its return is
in. A return is kept per VRN and period key while the emulator runs.

Scenarios (the Gov-Test-Scenario header): INVALID_VRN, INVALID_PERIODKEY,
INVALID_PAYLOAD, DUPLICATE_SUBMISSION, TAX_PERIOD_NOT_ENDED, NOT_FINALISED,
CLIENT_OR_AGENT_NOT_AUTHORISED, INVALID_CREDENTIALS, NOT_FOUND,
TOO_MANY_REQUESTS (every time), TOO_MANY_REQUESTS_ONCE (the first request
of that scenario only), SERVER_ERROR (500), SERVICE_UNAVAILABLE (503),
NO_ANSWER (the connection closed unanswered), SLOW_ANSWER (the answer
comes 3 s late; a return is still kept) and SUBMIT_ANSWER_LOST (the return
is kept, then the connection closed unanswered).
"""
import datetime
import json
import re
import time
import urllib.parse
import uuid
from decimal import Decimal, InvalidOperation

from emulator import Answer, error

VRN = r"(?P<vrn>[^/]+)"
MONEY = ["vatDueSales", "vatDueAcquisitions", "totalVatDue", "vatReclaimedCurrPeriod", "netVatDue"]
WHOLE = ["totalValueSalesExVAT", "totalValuePurchasesExVAT", "totalValueGoodsSuppliedExVAT",
         "totalAcquisitionsExVAT"]
FIELDS = ["periodKey"] + MONEY + WHOLE + ["finalised"]

SCENARIOS = {
    "INVALID_VRN": (400, "VRN_INVALID", "The provided VRN is invalid"),
    "INVALID_PERIODKEY": (400, "PERIOD_KEY_INVALID", "Invalid period key"),
    "DUPLICATE_SUBMISSION": (403, "DUPLICATE_SUBMISSION", "The VAT return was already submitted"),
    "TAX_PERIOD_NOT_ENDED": (403, "TAX_PERIOD_NOT_ENDED", "The tax period has not ended"),
    "NOT_FINALISED": (403, "NOT_FINALISED", "The return must be finalised"),
    "CLIENT_OR_AGENT_NOT_AUTHORISED": (403, "CLIENT_OR_AGENT_NOT_AUTHORISED",
                                       "The client and/or agent is not authorised"),
    "INVALID_CREDENTIALS": (401, "INVALID_CREDENTIALS", "Invalid Authentication information provided"),
    "NOT_FOUND": (404, "NOT_FOUND", "The requested resource could not be found"),
    "SERVER_ERROR": (500, "INTERNAL_SERVER_ERROR", "An internal server error occurred"),
    "SERVICE_UNAVAILABLE": (503, "SERVICE_UNAVAILABLE", "The service is currently unavailable"),
}


def quarter_obligations(emu, vrn):
    out = []
    last = emu.today + datetime.timedelta(days=92)
    for year in range(emu.today.year - 2, last.year + 1):
        for q in range(4):
            start = datetime.date(year, 3 * q + 1, 1)
            end = (datetime.date(year + (q == 3), (3 * q + 4 - 1) % 12 + 1, 1)
                   - datetime.timedelta(days=1))
            if start > last:
                continue
            out.append({"start": start, "end": end, "periodKey": "%02dA%d" % (year % 100, q + 1)})
    prev = emu.today.year - 1
    out.append({"start": datetime.date(prev, 1, 1), "end": datetime.date(prev, 12, 31),
                "periodKey": "#001"})
    for o in out:
        o["due"] = o["end"] + datetime.timedelta(days=38)
        kept = emu.vat_returns.get((vrn, o["periodKey"]))
        o["status"] = "F" if kept else "O"
        if kept:
            o["received"] = kept["received"]
    return out


# Scenarios of the submission alone: the sandbox's reads take no notice of
# them, so a run with one of these reaches the POST.
SUBMIT_ONLY = {"DUPLICATE_SUBMISSION", "TAX_PERIOD_NOT_ENDED", "NOT_FINALISED"}


def register(emu):
    emu.vat_returns = {}       # (vrn, period key) -> {"body": ..., "received": ...}
    emu.scenarios_seen = set()

    def scenario_answer(req, submitting=False):
        s = req.scenario
        if not s or (s in SUBMIT_ONLY and not submitting):
            return None
        if s == "TOO_MANY_REQUESTS_ONCE":
            with emu.lock:
                if s in emu.scenarios_seen:
                    return None
                emu.scenarios_seen.add(s)
            return Answer(429, {"code": "MESSAGE_THROTTLED_OUT", "message": "Too many requests"},
                          {"Retry-After": "0"})
        if s == "TOO_MANY_REQUESTS":
            return Answer(429, {"code": "MESSAGE_THROTTLED_OUT", "message": "Too many requests"},
                          {"Retry-After": "0"})
        if s == "NO_ANSWER":
            return Answer(0, drop=True)
        if s == "SLOW_ANSWER":
            time.sleep(3)  # then the call goes on as without a scenario
            return None
        if s in SCENARIOS:
            return error(*SCENARIOS[s])
        return None

    def check_vrn(vrn):
        return None if re.match(r"^\d{9}$", vrn) else error(400, "VRN_INVALID",
                                                             "The provided VRN is invalid")

    def obligations(req, m):
        vrn = urllib.parse.unquote(m["vrn"])
        a = scenario_answer(req) or check_vrn(vrn)
        if a:
            return a
        q = req.query
        status = q.get("status")
        if status is not None and status not in ("O", "F"):
            return error(400, "INVALID_STATUS", "Invalid status")
        dates = {}
        for name, code in (("from", "INVALID_DATE_FROM"), ("to", "INVALID_DATE_TO")):
            if name not in q:
                if status == "O":
                    continue
                return error(400, code, "Invalid date " + name)
            try:
                if not re.match(r"^\d{4}-\d\d-\d\d$", q[name]):
                    raise ValueError
                dates[name] = datetime.date.fromisoformat(q[name])
            except ValueError:
                return error(400, code, "Invalid date " + name)
        if "from" in dates and "to" in dates:
            if dates["to"] < dates["from"]:
                return error(400, "INVALID_DATE_RANGE", "Invalid date range")
            if (dates["to"] - dates["from"]).days > 365:
                return error(400, "DATE_RANGE_TOO_LARGE", "The date range is too large")
        found = []
        with emu.lock:
            listed = quarter_obligations(emu, vrn)
        for o in listed:
            if "from" in dates and o["end"] < dates["from"]:
                continue
            if "to" in dates and o["start"] > dates["to"]:
                continue
            if status and o["status"] != status:
                continue
            found.append({k: (v.isoformat() if isinstance(v, datetime.date) else v)
                          for k, v in o.items()})
        if not found:
            return error(404, "NOT_FOUND", "The requested resource could not be found")
        return Answer(200, {"obligations": found})

    def body_problems(body):
        """HMRC's field errors for the body: [{code, message, path}]."""
        problems = []
        if not isinstance(body, dict):
            return [{"code": "INVALID_REQUEST", "message": "body is not an object", "path": "/"}]
        for name in FIELDS:
            if name not in body:
                problems.append({"code": "MISSING_FIELD", "message": "field missing",
                                 "path": "/" + name})
        for name in body:
            if name not in FIELDS:
                problems.append({"code": "UNEXPECTED_FIELD", "message": "field not allowed",
                                 "path": "/" + name})
        pk = body.get("periodKey")
        if "periodKey" in body and not (isinstance(pk, str) and re.match(r"^[A-Z0-9#]{4}$", pk)):
            problems.append({"code": "INVALID_STRING_VALUE", "message": "periodKey is 4 characters",
                             "path": "/periodKey"})
        for name in MONEY:
            v = body.get(name)
            if name not in body:
                continue
            try:
                ok = isinstance(v, Decimal) and v == v.quantize(Decimal("0.01"))
            except InvalidOperation:
                ok = False
            limit = Decimal("99999999999.99") if name == "netVatDue" else Decimal("9999999999999.99")
            low = Decimal(0) if name == "netVatDue" else -limit
            if not ok or not (low <= v <= limit):
                problems.append({"code": "INVALID_MONETARY_AMOUNT",
                                 "message": "amount should be a monetary value (to 2 decimal places)",
                                 "path": "/" + name})
        for name in WHOLE:
            v = body.get(name)
            if name not in body:
                continue
            ok = isinstance(v, Decimal) and v == v.to_integral_value() and "." not in str(v) \
                and "e" not in str(v).lower()
            if not ok or abs(v) > Decimal("9999999999999"):
                problems.append({"code": "INVALID_MONETARY_AMOUNT",
                                 "message": "amount should be a whole number", "path": "/" + name})
        if "finalised" in body and not isinstance(body["finalised"], bool):
            problems.append({"code": "INVALID_BOOLEAN_VALUE", "message": "finalised is true or false",
                             "path": "/finalised"})
        if not problems:
            if body["totalVatDue"] != body["vatDueSales"] + body["vatDueAcquisitions"]:
                problems.append({"code": "VAT_TOTAL_VALUE",
                                 "message": "totalVatDue should be vatDueSales + vatDueAcquisitions",
                                 "path": "/totalVatDue"})
            if body["netVatDue"] != abs(body["totalVatDue"] - body["vatReclaimedCurrPeriod"]):
                problems.append({"code": "VAT_NET_VALUE",
                                 "message": "netVatDue should be the difference of totalVatDue and "
                                            "vatReclaimedCurrPeriod", "path": "/netVatDue"})
        return problems

    def submit(req, m):
        vrn = urllib.parse.unquote(m["vrn"])
        if req.scenario == "INVALID_PAYLOAD":
            return error(400, "INVALID_REQUEST", "Invalid request",
                         [{"code": "INVALID_MONETARY_AMOUNT",
                           "message": "amount should be a monetary value (to 2 decimal places)",
                           "path": "/vatDueSales"}])
        a = None if req.scenario == "SUBMIT_ANSWER_LOST" else scenario_answer(req, submitting=True)
        a = a or check_vrn(vrn)
        if a:
            return a
        if req.headers.get("Content-Type", "").split(";")[0] != "application/json":
            return error(400, "INVALID_REQUEST", "Content-Type is not application/json")
        try:
            # Ints and floats both as Decimal: the text's own digits are checked.
            body = json.loads(req.body.decode("utf-8"), parse_float=Decimal, parse_int=Decimal)
        except (ValueError, UnicodeDecodeError):
            return error(400, "INVALID_REQUEST", "body is not JSON")
        problems = body_problems(body)
        if problems:
            return error(400, "INVALID_REQUEST", "Invalid request", problems)
        if body["finalised"] is not True:
            return error(403, "NOT_FINALISED", "The return must be finalised")
        key = body["periodKey"]
        with emu.lock:
            listed = {o["periodKey"]: o for o in quarter_obligations(emu, vrn)}
            if key not in listed:
                return error(400, "PERIOD_KEY_INVALID", "Invalid period key")
            if listed[key]["end"] >= emu.today:
                return error(403, "TAX_PERIOD_NOT_ENDED", "The tax period has not ended")
            if (vrn, key) in emu.vat_returns:
                return error(403, "DUPLICATE_SUBMISSION", "The VAT return was already submitted")
            now = datetime.datetime.now(datetime.timezone.utc)
            stored = {k: body[k] for k in FIELDS if k != "finalised"}
            emu.vat_returns[(vrn, key)] = {"body": stored, "received": emu.today.isoformat()}
        if req.scenario == "SUBMIT_ANSWER_LOST":
            return Answer(0, drop=True)
        receipt = {"processingDate": now.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (now.microsecond // 1000),
                   "formBundleNumber": "%012d" % (abs(hash((vrn, key))) % 10 ** 12),
                   "paymentIndicator": "BANK"}
        if body["totalVatDue"] > body["vatReclaimedCurrPeriod"]:
            receipt["paymentIndicator"] = "DD"
            receipt["chargeRefNumber"] = "XM00%010d" % (abs(hash(key)) % 10 ** 10)
        return Answer(201, receipt, {
            "Receipt-ID": str(uuid.uuid4()),
            "Receipt-Timestamp": now.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (now.microsecond // 1000),
            "Receipt-Signature": "emulator"})

    def view(req, m):
        vrn = urllib.parse.unquote(m["vrn"])
        key = urllib.parse.unquote(m["key"])
        a = scenario_answer(req) or check_vrn(vrn)
        if a:
            return a
        if not re.match(r"^[A-Z0-9#]{4}$", key):
            return error(400, "PERIOD_KEY_INVALID", "Invalid period key")
        with emu.lock:
            kept = emu.vat_returns.get((vrn, key))
        if not kept:
            return error(404, "NOT_FOUND", "The requested resource could not be found")
        # Decimals written back as JSON numbers with their own digits.
        text = json.dumps({k: (float(v) if isinstance(v, Decimal) and k in MONEY else
                               int(v) if isinstance(v, Decimal) else v)
                           for k, v in kept["body"].items()})
        return Answer(200, text.encode(), {"Content-Type": "application/json"})

    emu.route("GET", "/organisations/vat/" + VRN + "/obligations", obligations, scope="read:vat")
    emu.route("POST", "/organisations/vat/" + VRN + "/returns", submit, scope="write:vat")
    emu.route("GET", "/organisations/vat/" + VRN + "/returns/(?P<key>[^/]+)", view, scope="read:vat")
