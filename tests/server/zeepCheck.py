#!/usr/bin/env python3
"""Calls every operation of the business service through a WSDL-driven client
of another SOAP toolkit and prints the results as one JSON object."""
import json
import sys

import zeep

wsdl, user, password, board, document, old_pw, new_pw = sys.argv[1:8]
client = zeep.Client(wsdl)
s = client.service
results = {
    "authSmKaptcha": s.authSmKaptcha("13800000000", "1234", ""),
    "logonAuthN": s.logonAuthN(user, password, "10.0.0.1"),
    "getAnnouncement": s.getAnnouncement(board),
    "getAnnouncementN": s.getAnnouncementN(board),
    "registerUser": s.registerUser(document),
    "getTradePoints": s.getTradePoints(board),
    "existMobile": s.existMobile("13700000000", ""),
    "alterUserNick": s.alterUserNick(user, "zeepnick"),
    "alterPwd": s.alterPwd(user, old_pw, new_pw),
    "logonAuth": s.logonAuth(user, new_pw, "10.0.0.1"),
    "userNotChat": s.userNotChat(user),
}
print(json.dumps(results, ensure_ascii=False))
