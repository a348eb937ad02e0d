# SPDX-License-Identifier: GPL-3.0-or-later
"""The income-tax (MTD ITSA) APIs in the emulator: the Business Details list,
the income-and-expenditure obligations and the self-employment cumulative
period summary (PUT), with HMRC's rules: the Accept version of each API,
the NINO, business ID and tax year formats, periodDates inside the tax year
(the first day 6 April, or 1 April for calendar quarters; the last a
quarter's end), amounts as numbers with two decimals (income not negative),
no property HMRC does not define (additionalProperties false). Each NINO
has one self-employment business, XAIS + the NINO's six digits + 00001
("Moorside Bakery"), and a UK property business; its quarters are the
standard ones unless the NINO's suffix is D (calendar quarters). A quarter
is fulfilled once a cumulative update ending on its last day is in.

Scenarios (Gov-Test-Scenario): NOT_FOUND, CLIENT_OR_AGENT_NOT_AUTHORISED,
TWO_BUSINESSES (the list has a second self-employment), OUTSIDE_AMENDMENT_WINDOW,
TAX_YEAR_NOT_SUPPORTED, SERVER_ERROR (500), NO_ANSWER (closed unanswered),
SUBMIT_ANSWER_LOST (the update kept, then closed unanswered),
TOO_MANY_REQUESTS_ONCE. GET /_emulator/itsa returns the updates kept.
"""
import datetime
import json
import re
import urllib.parse
import uuid
from decimal import Decimal

from emulator import Answer, error

NINO = re.compile(r"^((?!(BG|GB|KN|NK|NT|TN|ZZ)|(D|F|I|Q|U|V)[A-Z]|[A-Z](D|F|I|O|Q|U|V))[A-Z]{2})[0-9]{6}[A-D]$")
BUSINESS_ID = re.compile(r"^X[A-Z0-9]IS[0-9]{11}$")
TAX_YEAR = re.compile(r"^20[0-9]{2}-[0-9]{2}$")
EXPENSES = ["costOfGoods", "paymentsToSubcontractors", "wagesAndStaffCosts", "carVanTravelExpenses",
            "premisesRunningCosts", "maintenanceCosts", "adminCosts", "businessEntertainmentCosts",
            "advertisingCosts", "interestOnBankOtherLoans", "financeCharges", "irrecoverableDebts",
            "professionalFees", "depreciation", "otherExpenses"]
SHAPE = {
    "periodDates": ["periodStartDate", "periodEndDate"],
    "periodIncome": ["turnover", "other", "taxTakenOffTradingIncome"],
    "periodExpenses": ["consolidatedExpenses"] + EXPENSES,
    "periodDisallowableExpenses": [e + "Disallowable" for e in EXPENSES],
}
LIMIT = Decimal("99999999999.99")
ACCEPT = {"details": "application/vnd.hmrc.2.0+json", "obligations": "application/vnd.hmrc.3.0+json",
          "self-employment": "application/vnd.hmrc.5.0+json"}
SCENARIOS = {
    "NOT_FOUND": (404, "MATCHING_RESOURCE_NOT_FOUND", "Matching resource not found"),
    "CLIENT_OR_AGENT_NOT_AUTHORISED": (403, "CLIENT_OR_AGENT_NOT_AUTHORISED",
                                       "The client and/or agent is not authorised"),
    "OUTSIDE_AMENDMENT_WINDOW": (400, "RULE_OUTSIDE_AMENDMENT_WINDOW",
                                 "You are outside the amendment window"),
    "TAX_YEAR_NOT_SUPPORTED": (400, "RULE_TAX_YEAR_NOT_SUPPORTED", "The tax year is not supported"),
    "SERVER_ERROR": (500, "INTERNAL_SERVER_ERROR", "An internal server error occurred"),
}


def business_of(nino):
    return "XAIS" + nino[2:8] + "00001"


def calendar(nino):
    return nino.endswith("D")


def year_start(year, nino):
    return datetime.date(year, 4, 1 if calendar(nino) else 6)


def quarter_ends(year, nino):
    if calendar(nino):
        return [datetime.date(year, 6, 30), datetime.date(year, 9, 30), datetime.date(year, 12, 31),
                datetime.date(year + 1, 3, 31)]
    return [datetime.date(year, 7, 5), datetime.date(year, 10, 5), datetime.date(year + 1, 1, 5),
            datetime.date(year + 1, 4, 5)]


def register(emu):
    emu.itsa_updates = {}  # (nino, business, tax year, end) -> {"body", "received"}
    seen = set()

    def scenario_answer(req):
        s = req.scenario
        if s == "TOO_MANY_REQUESTS_ONCE":
            with emu.lock:
                if s in seen:
                    return None
                seen.add(s)
            return Answer(429, {"code": "MESSAGE_THROTTLED_OUT", "message": "Too many requests"},
                          {"Retry-After": "0"})
        if s == "NO_ANSWER":
            return Answer(0, drop=True)
        if s in SCENARIOS:
            return error(*SCENARIOS[s])
        return None

    def common(req, api, nino):
        if req.headers.get("Accept") != ACCEPT[api]:
            return error(406, "MATCHING_RESOURCE_NOT_FOUND", "Accept must be " + ACCEPT[api])
        a = scenario_answer(req)
        if a:
            return a
        if not NINO.match(nino):
            return error(400, "FORMAT_NINO", "The provided NINO is invalid")
        return None

    def details(req, m):
        nino = urllib.parse.unquote(m["nino"])
        a = common(req, "details", nino)
        if a:
            return a
        listed = [{"typeOfBusiness": "self-employment", "businessId": business_of(nino),
                   "tradingName": "Moorside Bakery"},
                  {"typeOfBusiness": "uk-property", "businessId": "XPIS" + nino[2:8] + "00002"}]
        if req.scenario == "TWO_BUSINESSES":
            listed.insert(1, {"typeOfBusiness": "self-employment",
                              "businessId": "XAIS" + nino[2:8] + "00003", "tradingName": "Moorside Vans"})
        return Answer(200, {"listOfBusinesses": listed})

    def obligations(req, m):
        nino = urllib.parse.unquote(m["nino"])
        a = common(req, "obligations", nino)
        if a:
            return a
        q = req.query
        if q.get("typeOfBusiness") not in (None, "self-employment"):
            return error(400, "FORMAT_TYPE_OF_BUSINESS", "The type of business is invalid")
        business = q.get("businessId")
        if business is not None and not BUSINESS_ID.match(business):
            return error(400, "FORMAT_BUSINESS_ID", "The provided business ID is invalid")
        dates = {}
        for name, code in (("fromDate", "FORMAT_FROM_DATE"), ("toDate", "FORMAT_TO_DATE")):
            if name in q:
                try:
                    dates[name] = datetime.date.fromisoformat(q[name])
                except ValueError:
                    return error(400, code, "The date is invalid")
        if ("fromDate" in dates) != ("toDate" in dates):
            return error(400, "RULE_DATE_RANGE_INVALID", "Both dates needed")
        if dates and (dates["toDate"] < dates["fromDate"] or (dates["toDate"] - dates["fromDate"]).days > 366):
            return error(400, "RULE_DATE_RANGE_INVALID", "The date range is invalid")
        status = q.get("status")
        if status not in (None, "open", "fulfilled"):
            return error(400, "FORMAT_STATUS", "The status is invalid")
        if business not in (None, business_of(nino)):
            return error(404, "NOT_FOUND", "Matching resource not found")
        found = []
        first = emu.today.year - 1 if emu.today < datetime.date(emu.today.year, 4, 6) else emu.today.year
        for year in (first - 1, first):
            start = year_start(year, nino)
            for end in quarter_ends(year, nino):
                prev = [e for e in quarter_ends(year, nino) if e < end]
                qstart = prev[-1] + datetime.timedelta(days=1) if prev else start
                if qstart > emu.today + datetime.timedelta(days=92):
                    continue
                with emu.lock:
                    kept = emu.itsa_updates.get((nino, business_of(nino), "%d-%02d" % (year, (year + 1) % 100),
                                                 end.isoformat()))
                d = {"periodStartDate": qstart.isoformat(), "periodEndDate": end.isoformat(),
                     "dueDate": (end + datetime.timedelta(days=33)).isoformat(),
                     "status": "fulfilled" if kept else "open"}
                if kept:
                    d["receivedDate"] = kept["received"]
                if dates and (end < dates["fromDate"] or qstart > dates["toDate"]):
                    continue
                if status and d["status"] != status:
                    continue
                found.append(d)
        if not found:
            return error(404, "NOT_FOUND", "Matching resource not found")
        return Answer(200, {"obligations": [{"typeOfBusiness": "self-employment",
                                             "businessId": business_of(nino),
                                             "obligationDetails": found}]})

    def amount_problems(body, raw):
        problems = []
        for section, names in SHAPE.items():
            part = body.get(section)
            if part is None:
                continue
            if not isinstance(part, dict):
                problems.append({"code": "RULE_INCORRECT_OR_EMPTY_BODY_SUBMITTED", "path": "/" + section})
                continue
            for name in part:
                if name not in names:
                    problems.append({"code": "RULE_INCORRECT_OR_EMPTY_BODY_SUBMITTED",
                                     "path": "/%s/%s" % (section, name)})
            if section == "periodDates":
                continue
            for name, v in part.items():
                if name not in names:
                    continue
                low = Decimal(0) if section == "periodIncome" else -LIMIT
                if not isinstance(v, Decimal) or v != v.quantize(Decimal("0.01")) or not (low <= v <= LIMIT):
                    problems.append({"code": "FORMAT_VALUE", "path": "/%s/%s" % (section, name)})
        # Every number written with its two decimals.
        for number in re.findall(r'(?<=:)\s*(-?[0-9][0-9.eE+-]*)', raw):
            if not re.match(r"^-?(0|[1-9][0-9]*)\.[0-9]{2}$", number.strip()):
                problems.append({"code": "FORMAT_VALUE", "message": "%s has not two decimals" % number.strip(),
                                 "path": "/"})
        return problems

    def cumulative(req, m):
        nino = urllib.parse.unquote(m["nino"])
        business = urllib.parse.unquote(m["business"])
        tax_year = urllib.parse.unquote(m["year"])
        a = None if req.scenario == "SUBMIT_ANSWER_LOST" else common(req, "self-employment", nino)
        if req.scenario == "SUBMIT_ANSWER_LOST" and req.headers.get("Accept") != ACCEPT["self-employment"]:
            a = error(406, "MATCHING_RESOURCE_NOT_FOUND", "Accept")
        if a:
            return a
        if not BUSINESS_ID.match(business):
            return error(400, "FORMAT_BUSINESS_ID", "The provided business ID is invalid")
        if not TAX_YEAR.match(tax_year):
            return error(400, "FORMAT_TAX_YEAR", "The provided tax year is invalid")
        year = int(tax_year[:4])
        if int(tax_year[5:]) != (year + 1) % 100:
            return error(400, "RULE_TAX_YEAR_RANGE_INVALID", "Tax year range invalid")
        if year < 2025:
            return error(400, "RULE_TAX_YEAR_NOT_SUPPORTED", "The tax year is not supported")
        if business != business_of(nino):
            return error(404, "MATCHING_RESOURCE_NOT_FOUND", "Matching resource not found")
        if req.headers.get("Content-Type", "").split(";")[0] != "application/json":
            return error(400, "RULE_INCORRECT_OR_EMPTY_BODY_SUBMITTED", "Content-Type is not application/json")
        raw = req.body.decode("utf-8", "replace")
        try:
            body = json.loads(raw, parse_float=Decimal, parse_int=Decimal)
        except ValueError:
            return error(400, "RULE_INCORRECT_OR_EMPTY_BODY_SUBMITTED", "body is not JSON")
        if not isinstance(body, dict) or not body:
            return error(400, "RULE_INCORRECT_OR_EMPTY_BODY_SUBMITTED", "An empty or non-matching body was submitted")
        problems = [{"code": "RULE_INCORRECT_OR_EMPTY_BODY_SUBMITTED", "path": "/" + k}
                    for k in body if k not in SHAPE]
        problems += amount_problems(body, raw)
        dates = body.get("periodDates")
        if not isinstance(dates, dict) or set(dates) != set(SHAPE["periodDates"]):
            problems.append({"code": "RULE_INCORRECT_OR_EMPTY_BODY_SUBMITTED", "path": "/periodDates"})
        if problems:
            return error(400, "RULE_INCORRECT_OR_EMPTY_BODY_SUBMITTED" if all(
                p["code"] == "RULE_INCORRECT_OR_EMPTY_BODY_SUBMITTED" for p in problems) else "INVALID_REQUEST",
                "Invalid request", [dict(p, message=p.get("message", p["code"])) for p in problems])
        try:
            start = datetime.date.fromisoformat(dates["periodStartDate"])
        except (TypeError, ValueError):
            return error(400, "FORMAT_START_DATE", "The start date is invalid")
        try:
            end = datetime.date.fromisoformat(dates["periodEndDate"])
        except (TypeError, ValueError):
            return error(400, "FORMAT_END_DATE", "The end date is invalid")
        if end < start:
            return error(400, "RULE_END_BEFORE_START_DATE", "The end date is before the start date")
        if start != year_start(year, nino):
            return error(400, "RULE_START_DATE_NOT_ALIGNED_WITH_REPORTING_TYPE",
                         "The start date is not the tax year's first day for this business")
        if end not in quarter_ends(year, nino):
            return error(400, "RULE_END_DATE_NOT_ALIGNED_WITH_REPORTING_TYPE",
                         "The end date is not a quarter's end for this business")
        if "periodExpenses" in body and "consolidatedExpenses" in body["periodExpenses"] and \
                len(body["periodExpenses"]) > 1:
            return error(400, "RULE_BOTH_EXPENSES_SUPPLIED", "Both expenses supplied")
        with emu.lock:
            emu.itsa_updates[(nino, business, tax_year, end.isoformat())] = {
                "body": json.loads(raw), "received": emu.today.isoformat()}
        if req.scenario == "SUBMIT_ANSWER_LOST":
            return Answer(0, drop=True)
        return Answer(204, None)

    def kept(req, m):
        with emu.lock:
            return Answer(200, [{"nino": k[0], "businessId": k[1], "taxYear": k[2], "periodEndDate": k[3],
                                 "body": v["body"]} for k, v in emu.itsa_updates.items()])

    emu.route("GET", r"/individuals/business/details/(?P<nino>[^/]+)/list", details,
              scope="read:self-assessment")
    emu.route("GET", r"/obligations/details/(?P<nino>[^/]+)/income-and-expenditure", obligations,
              scope="read:self-assessment")
    emu.route("PUT", r"/individuals/business/self-employment/(?P<nino>[^/]+)/(?P<business>[^/]+)"
              r"/cumulative/(?P<year>[^/]+)", cumulative, scope="write:self-assessment")
    emu.route("GET", r"/_emulator/itsa", kept, scope=None)
