# Shared pieces of the test-server scripts: certificates and configurations.
# Sourced by run-server.sh and servers.sh; every function works inside one
# throwaway folder given as its first argument.

TEST_USER=${TEST_USER:-testuser}
TEST_PASSWORD=${TEST_PASSWORD:-testpass}
SERVERS_HOME=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# A test CA and, signed by it, certificates for localhost (valid), for another
# name (wrongname) and one whose validity ended in 2020 (expired); plus a
# self-signed localhost certificate (selfsigned). EC keys: fast to make.
make_certs() {
  local dir=$1/certs
  [ -f "$dir/done" ] && return 0
  mkdir -p "$dir/db" && : >"$dir/db/index.txt" && echo 01 >"$dir/db/serial"
  (
    set -e  # a certificate that could not be made must not be marked done
    cd "$dir"
    local ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
    openssl req -x509 "${ec[@]}" -keyout ca.key -out ca.pem -days 3 -subj "/CN=Corvane Test CA" \
      -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
    cat >ca.cnf <<'CNF'
[ca]
default_ca = test_ca
[test_ca]
dir = .
database = db/index.txt
new_certs_dir = db
serial = db/serial
default_md = sha256
policy = any
copy_extensions = none
unique_subject = no
[any]
commonName = supplied
CNF
    sign() {  # name cn san start end
      openssl req "${ec[@]}" -keyout "$1.key" -out "$1.csr" -subj "/CN=$2"
      printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$3" >"$1.ext"
      openssl ca -batch -notext -config ca.cnf -cert ca.pem -keyfile ca.key -in "$1.csr" -out "$1.pem" \
        -startdate "$4" -enddate "$5" -extfile "$1.ext"
    }
    local now past1 past2 later
    now=$(date -u -d '-1 hour' +%Y%m%d%H%M%SZ)
    later=$(date -u -d '+2 days' +%Y%m%d%H%M%SZ)
    past1=20200101000000Z
    past2=20200102000000Z
    sign valid localhost "DNS:localhost,IP:127.0.0.1" "$now" "$later"
    sign wrongname mail.example.org "DNS:mail.example.org" "$now" "$later"
    sign expired localhost "DNS:localhost,IP:127.0.0.1" "$past1" "$past2"
    openssl req -x509 "${ec[@]}" -keyout selfsigned.key -out selfsigned.pem -days 2 -subj /CN=localhost \
      -addext subjectAltName=DNS:localhost,IP:127.0.0.1
    chmod 644 ./*.pem ./*.key
    touch done
  ) >"$1/certs.log" 2>&1 || { cat "$1/certs.log" >&2; return 1; }
}

# Dovecot POP3 on 110 (plain) and 995 (implicit TLS), USER/PASS and APOP for
# the test user, mail in DIR/pop3/home/USER/Maildir.
# Dovecot's users: the test user with a plain password, from DIR/users.
passwd_file_dbs() {  # dir
  cat <<CONF
passdb {
  driver = passwd-file
  args = scheme=PLAIN $1/users
}
userdb {
  driver = passwd-file
  args = $1/users
}
CONF
}

setup_pop3() {  # dir cert
  local top=$1 cert=$2 dir=$1/pop3
  mkdir -p "$dir/run" "$dir/state" "$dir/home/$TEST_USER/Maildir/"{new,cur,tmp}
  chmod 755 "$top" "$dir"
  chown -R 65534:65534 "$dir/home"
  printf '%s:{PLAIN}%s:65534:65534::%s::\n' "$TEST_USER" "$TEST_PASSWORD" "$dir/home/$TEST_USER" >"$dir/users"
  cat >"$dir/dovecot.conf" <<CONF
protocols = pop3
listen = 127.0.0.1
base_dir = $dir/run
state_dir = $dir/state
instance_name = dovecot-test-$$
log_path = $dir/dovecot.log
default_internal_user = dovecot
default_login_user = dovenull
ssl = yes
ssl_cert = <$top/certs/$cert.pem
ssl_key = <$top/certs/$cert.key
ssl_dh = </usr/share/dovecot/dh.pem
disable_plaintext_auth = no
auth_mechanisms = plain login apop
auth_failure_delay = 0
auth_verbose = yes
# The port in each login line, so a test can tell 110 (with STLS) from 995.
login_log_format_elements = user=<%u> method=%m rip=%r lip=%l lport=%{lport} mpid=%e %c session=<%{session}>
$(passwd_file_dbs "$dir")
mail_location = maildir:~/Maildir
pop3_uidl_format = %08Xu%08Xv
protocol pop3 {
  mail_debug = no
}
# Settings a test asks for (TestServers.h writes them before the start).
!include_try $dir/settings-test.conf
service pop3-login {
  inet_listener pop3 {
    port = 110
  }
  inet_listener pop3s {
    port = 995
    ssl = yes
  }
}
CONF
}

# nginx on 80 serving DIR/http/www.
setup_http() {  # dir
  local dir=$1/http
  mkdir -p "$dir/www" "$dir/logs" "$dir/tmp"/{body,proxy,fastcgi,uwsgi,scgi}
  chmod 755 "$1" "$dir" "$dir/www"
  cat >"$dir/nginx.conf" <<CONF
daemon off;
worker_processes 1;
worker_shutdown_timeout 1s;
pid $dir/nginx.pid;
error_log stderr notice;
events { worker_connections 64; }
http {
    include /etc/nginx/mime.types;
    types { application/rdf+xml rdf; }
    default_type application/octet-stream;
    access_log $dir/logs/access.log;
    client_body_temp_path $dir/tmp/body;  proxy_temp_path $dir/tmp/proxy;
    fastcgi_temp_path $dir/tmp/fastcgi;   uwsgi_temp_path $dir/tmp/uwsgi;  scgi_temp_path $dir/tmp/scgi;
    server {
        listen 127.0.0.1:80;
        root $dir/www;
        # Locations a test adds before the start (TestServers: httpLocations).
        include $dir/locations*.conf;
    }
}
CONF
}

# The SMTP server keeps its messages in DIR/smtp/mail.
setup_smtp() {  # dir
  mkdir -p "$1/smtp/mail"
}

# Postfix as it is run for real: 25 (STARTTLS offered), 587 (STARTTLS, then
# AUTH through Dovecot's auth socket) and 465 (implicit TLS, AUTH), every mail
# delivered into one Maildir, DIR/postfix/mail/box. Tests add main.cf lines
# (DIR/postfix/main-test.cf), per-recipient answers (DIR/postfix/recipient_access,
# "address code text" lines) and, with DIR/postfix/postscreen, postscreen on 25.
# Its configuration folder is bound over /etc/postfix in a mount namespace of
# its own (see run-server.sh), so the host's Postfix is not touched.
setup_postfix() {  # dir cert
  local top=$1 cert=$2 dir=$1/postfix
  mkdir -p "$dir/etc" "$dir/spool/private" "$dir/data" "$dir/mail" "$dir/auth-run" "$dir/auth-state"
  chmod 755 "$top" "$dir"
  cp -a /etc/postfix/. "$dir/etc/"
  rm -f "$dir/etc/main.cf"
  chown postfix "$dir/data" "$dir/spool/private"
  chown 65534:65534 "$dir/mail"
  touch "$dir/recipient_access" "$dir/main-test.cf"
  printf '%s:{PLAIN}%s:65534:65534::%s::\n' "$TEST_USER" "$TEST_PASSWORD" "$dir/mail" >"$dir/users"
  cat >"$dir/etc/main.cf" <<CONF
compatibility_level = 3.6
queue_directory = $dir/spool
data_directory = $dir/data
mail_owner = postfix
myhostname = mail.example.test
mydomain = example.test
myorigin = example.test
mydestination =
inet_interfaces = 127.0.0.1
inet_protocols = ipv4
mynetworks = 127.0.0.0/8
maillog_file = $dir/postfix.log
maillog_file_prefixes = $top
biff = no
alias_maps =
alias_database =
smtputf8_enable = no
virtual_mailbox_domains = static:all
virtual_mailbox_base = $dir/mail
virtual_mailbox_maps = static:box/
virtual_uid_maps = static:65534
virtual_gid_maps = static:65534
smtpd_tls_cert_file = $top/certs/$cert.pem
smtpd_tls_key_file = $top/certs/$cert.key
smtpd_tls_security_level = may
smtpd_sasl_type = dovecot
smtpd_sasl_path = private/auth
smtpd_relay_restrictions = permit_sasl_authenticated, defer_unauth_destination
smtpd_recipient_restrictions = check_recipient_access texthash:$dir/recipient_access
CONF
  # A test's line replaces the base's line of the same name. A name given
  # twice makes every Postfix program warn as it starts, and postlogd, which
  # sends its own warnings to its own socket, can fill that socket and stall
  # every program that logs.
  awk -F' *= *' 'NR == FNR { if ($1 ~ /^[a-z0-9_]+$/) set[$1] = 1; next } !($1 in set)' \
    "$dir/main-test.cf" "$dir/etc/main.cf" >"$dir/etc/main.cf.new"
  cat "$dir/main-test.cf" >>"$dir/etc/main.cf.new"
  mv "$dir/etc/main.cf.new" "$dir/etc/main.cf"
  local smtp="smtp      inet  n       -       n       -       -       smtpd"
  if [ -f "$dir/postscreen" ]; then
    smtp="smtp      inet  n       -       n       -       1       postscreen
smtpd     pass  -       -       n       -       -       smtpd
dnsblog   unix  -       -       n       -       0       dnsblog
tlsproxy  unix  -       -       n       -       0       tlsproxy"
  fi
  cat >"$dir/etc/master.cf" <<CONF
$smtp
submission inet n       -       n       -       -       smtpd
  -o smtpd_tls_security_level=encrypt
  -o smtpd_sasl_auth_enable=yes
  -o smtpd_tls_auth_only=yes
smtps     inet  n       -       n       -       -       smtpd
  -o smtpd_tls_wrappermode=yes
  -o smtpd_sasl_auth_enable=yes
pickup    unix  n       -       n       60      1       pickup
cleanup   unix  n       -       n       -       0       cleanup
qmgr      unix  n       -       n       300     1       qmgr
tlsmgr    unix  -       -       n       1000?   1       tlsmgr
rewrite   unix  -       -       n       -       -       trivial-rewrite
bounce    unix  -       -       n       -       0       bounce
defer     unix  -       -       n       -       0       bounce
trace     unix  -       -       n       -       0       bounce
verify    unix  -       -       n       -       1       verify
flush     unix  n       -       n       1000?   0       flush
proxymap  unix  -       -       n       -       -       proxymap
proxywrite unix -       -       n       -       1       proxymap
smtp      unix  -       -       n       -       -       smtp
relay     unix  -       -       n       -       -       smtp
showq     unix  n       -       n       -       -       showq
error     unix  -       -       n       -       -       error
retry     unix  -       -       n       -       -       error
discard   unix  -       -       n       -       -       discard
local     unix  -       n       n       -       -       local
virtual   unix  -       n       n       -       -       virtual
lmtp      unix  -       -       n       -       -       lmtp
anvil     unix  -       -       n       -       1       anvil
scache    unix  -       -       n       -       1       scache
postlog   unix-dgram n  -       n       -       1       postlogd
CONF
  # Dovecot only for the SASL socket Postfix asks (no protocol, no port).
  cat >"$dir/dovecot-auth.conf" <<CONF
protocols = none
base_dir = $dir/auth-run
state_dir = $dir/auth-state
instance_name = dovecot-postfix-$$
log_path = $dir/dovecot.log
default_internal_user = dovecot
default_login_user = dovenull
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain login cram-md5
auth_failure_delay = 0
$(passwd_file_dbs "$dir")
service auth {
  unix_listener $dir/spool/private/auth {
    mode = 0660
    user = postfix
    group = postfix
  }
}
CONF
}

# Ports each kind listens on.
ports_of() {
  case $1 in
    pop3) echo "110 995" ;;
    smtp|postfix) echo "25 587 465" ;;
    http) echo "80" ;;
  esac
}
