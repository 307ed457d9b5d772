#!/usr/bin/python3
"""SMTP server for the transfer tests, on aiosmtpd.

Listens on 127.0.0.1: 25 and 587 with STARTTLS offered, 465 with implicit TLS.
AUTH LOGIN, PLAIN and CRAM-MD5 for one user (--user/--password); --mechs
limits which ones are offered; --no-starttls leaves STARTTLS out. Each accepted message is written byte for byte
(after dot-unstuffing) to DIR/mail/NNNNNN.eml, with the envelope beside it in
NNNNNN.env ("MAIL FROM:<a>" then one "RCPT TO:<b>" per line); both are written
under a temporary name and renamed into place, the .eml last, so a test can
wait for the .eml name. Recipients at the domain refused.example are refused
with 550, as a server refuses an address it does not know.
"""
import argparse
import asyncio
import hashlib
import hmac
import os
import secrets
import signal
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Handler:
    def __init__(self, maildir, user, password):
        self.maildir = maildir
        self.user = user.encode()
        self.password = password.encode()
        self.count = 0

    async def auth_CRAM__MD5(self, server, args):
        challenge = ("<%s.%d@localhost>" % (secrets.token_hex(8), os.getpid())).encode()
        answer = await server.challenge_auth(challenge)
        if not isinstance(answer, bytes) or b" " not in answer:
            return AuthResult(success=False, handled=False)
        user, digest = answer.rsplit(b" ", 1)
        expected = hmac.new(self.password, challenge, hashlib.md5).hexdigest().encode()
        ok = user == self.user and hmac.compare_digest(digest, expected)
        return AuthResult(success=ok, handled=False)

    def authenticator(self, server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login == self.user
              and auth_data.password == self.password)
        return AuthResult(success=ok, handled=False)

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().endswith("@refused.example"):
            return "550 5.1.1 <%s>: recipient unknown" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.maildir, "%06d" % self.count)
        env = "MAIL FROM:<%s>\n" % envelope.mail_from
        env += "".join("RCPT TO:<%s>\n" % r for r in envelope.rcpt_tos)
        for suffix, data in ((".env", env.encode()), (".eml", envelope.original_content)):
            tmp = base + suffix + ".tmp"
            with open(tmp, "wb") as f:
                f.write(data)
            os.rename(tmp, base + suffix)
        return "250 OK"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--user", default="testuser")
    p.add_argument("--password", default="testpass")
    p.add_argument("--mechs", default="LOGIN,PLAIN,CRAM-MD5")
    p.add_argument("--ports", default="25,587,465")
    p.add_argument("--no-starttls", action="store_true", help="offer no STARTTLS on 25 and 587")
    a = p.parse_args()

    maildir = os.path.join(a.dir, "mail")
    os.makedirs(maildir, exist_ok=True)
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(a.cert, a.key)
    handler = Handler(maildir, a.user, a.password)
    offered = set(a.mechs.split(",")) if a.mechs else set()
    exclude = [m for m in ("LOGIN", "PLAIN", "CRAM-MD5") if m not in offered]

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)

    def factory(tls_context):
        # aiosmtpd counts only STARTTLS as TLS, so AUTH must not require it.
        return lambda: SMTP(handler, hostname="localhost", tls_context=tls_context,
                            auth_require_tls=False, authenticator=handler.authenticator,
                            auth_exclude_mechanism=exclude, loop=loop)

    servers = []
    for port in (int(x) for x in a.ports.split(",") if x):
        if port == 465:
            srv = loop.run_until_complete(loop.create_server(factory(None), "127.0.0.1", port, ssl=ctx))
        else:
            srv = loop.run_until_complete(
                loop.create_server(factory(None if a.no_starttls else ctx), "127.0.0.1", port))
        servers.append(srv)
    loop.add_signal_handler(signal.SIGTERM, loop.stop)
    loop.add_signal_handler(signal.SIGINT, loop.stop)
    print("smtp server ready", file=sys.stderr, flush=True)
    loop.run_forever()
    for srv in servers:
        srv.close()


if __name__ == "__main__":
    main()
