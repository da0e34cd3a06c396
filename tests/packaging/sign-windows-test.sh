#!/usr/bin/env bash
# scripts/sign-windows.sh on copies of a Windows executable, with a throwaway
# self-signed certificate made here: without a certificate nothing changes;
# with one the file carries an Authenticode signature by that certificate over
# its current contents; a wrong password or a missing certificate fails and
# leaves the file as it was.
#
#   tests/packaging/sign-windows-test.sh some.exe
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
sign="$root/scripts/sign-windows.sh"
exe="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "sign-windows test: $*" >&2
  exit 1
}

subject="CallbackSetup throwaway test signer"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$subject" \
  -addext extendedKeyUsage=codeSigning -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" \
  -out "$work/cert.p12" -passout pass:'throwaway pass 1' 2>/dev/null

unset CALLBACKSETUP_SIGN_PKCS12 CALLBACKSETUP_SIGN_PASSWORD CALLBACKSETUP_SIGN_TIMESTAMP_URL

# Without a certificate: nothing signed, nothing changed.
cp "$exe" "$work/plain.exe"
"$sign" "$work/plain.exe" || fail "without a certificate it failed"
cmp -s "$exe" "$work/plain.exe" || fail "without a certificate the file changed"

# Refused, each leaving the file untouched: a wrong password, a missing certificate.
while IFS='|' read -r case pkcs12 password; do
  cp "$exe" "$work/refused.exe"
  if CALLBACKSETUP_SIGN_PKCS12="$pkcs12" CALLBACKSETUP_SIGN_PASSWORD="$password" \
    "$sign" "$work/refused.exe" 2>"$work/refused.log"; then
    fail "$case: signing succeeded"
  fi
  cmp -s "$exe" "$work/refused.exe" || fail "$case: the file changed"
  [ ! -e "$work/refused.exe.signed" ] || fail "$case: left a half-signed file"
done <<CASES
wrong password|$work/cert.p12|not the password
missing certificate|$work/none.p12|throwaway pass 1
CASES

# Signed: two files in one call, each verifying against the throwaway
# certificate as its own root (it chains to nothing else).
cp "$exe" "$work/one.exe"
cp "$exe" "$work/two.exe"
CALLBACKSETUP_SIGN_PKCS12="$work/cert.p12" CALLBACKSETUP_SIGN_PASSWORD='throwaway pass 1' \
  "$sign" "$work/one.exe" "$work/two.exe" >/dev/null || fail "signing failed"
for file in one two; do
  osslsigncode verify -in "$work/$file.exe" -CAfile "$work/cert.pem" >"$work/verify.log" 2>&1 ||
    fail "$file.exe does not verify: $(cat "$work/verify.log")"
  grep -q "Subject: /CN=$subject" "$work/verify.log" || fail "$file.exe: not signed by the test certificate"
  grep -q "Signature verification: ok" "$work/verify.log" || fail "$file.exe: $(cat "$work/verify.log")"
done
# Without the test certificate as a root the signature is still there, just not trusted.
osslsigncode verify -in "$work/one.exe" >"$work/untrusted.log" 2>&1 && fail "a self-signed signature was trusted"
grep -q "Number of verified signatures: 1" "$work/untrusted.log" ||
  fail "no signature seen without the root: $(cat "$work/untrusted.log")"
# A changed byte breaks it.
printf 'X' | dd of="$work/one.exe" bs=1 seek=1024 conv=notrunc status=none
osslsigncode verify -in "$work/one.exe" -CAfile "$work/cert.pem" >/dev/null 2>&1 &&
  fail "a changed file still verifies"
echo "sign-windows test passed"
