#!/usr/bin/env bash
# Prepares one test server in a throwaway folder and replaces itself with it
# (the server keeps this script's process id, so whoever started it can stop
# it with one signal).
#   run-server.sh DIR pop3|smtp|postfix|http [CERT] [SMTP-MECHS] [nostarttls]
#   run-server.sh DIR certs      (only makes the certificates)
# CERT: valid (default), wrongname, expired or selfsigned.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
dir=$1 kind=$2 cert=${3:-valid} mechs=${4:-LOGIN,PLAIN,CRAM-MD5} starttls=${5:-starttls}
mkdir -p "$dir"
make_certs "$dir"
case $kind in
  certs) exit 0 ;;
  pop3)
    setup_pop3 "$dir" "$cert"
    exec dovecot -F -c "$dir/pop3/dovecot.conf" ;;
  smtp)
    setup_smtp "$dir"
    exec /usr/bin/python3 "$SERVERS_HOME/smtp_server.py" --dir "$dir/smtp" --cert "$dir/certs/$cert.pem" \
      --key "$dir/certs/$cert.key" --user "$TEST_USER" --password "$TEST_PASSWORD" --mechs "$mechs" \
      $([ "$starttls" = nostarttls ] && echo --no-starttls) ;;
  postfix)
    setup_postfix "$dir" "$cert"
    # Ends with the Postfix master this process becomes.
    setpriv --pdeathsig TERM dovecot -F -c "$dir/postfix/dovecot-auth.conf" &
    for _ in $(seq 200); do [ -S "$dir/postfix/spool/private/auth" ] && break; sleep 0.02; done
    # Its own mount namespace: the test configuration is bound over
    # /etc/postfix for this master and its children only. The master stays in
    # the foreground, in this process group.
    exec unshare --mount --propagation private /bin/bash -c '
      set -e
      mount --bind "$1/etc" /etc/postfix
      postfix check
      exec /usr/lib/postfix/sbin/master -d' _ "$dir/postfix" ;;
  http)
    setup_http "$dir"
    exec nginx -p "$dir/http" -c "$dir/http/nginx.conf" -e stderr ;;
  *) echo "unknown server kind: $kind" >&2; exit 2 ;;
esac
