#!/usr/bin/env bash
# Signs Windows executables in place with Authenticode (osslsigncode), when a
# certificate is given through the environment; without one it does nothing,
# so the package scripts always call it.
#
#   CALLBACKSETUP_SIGN_PKCS12=cert.p12 CALLBACKSETUP_SIGN_PASSWORD=... \
#     scripts/sign-windows.sh file.exe...
#
# CALLBACKSETUP_SIGN_TIMESTAMP_URL (optional) names an RFC 3161 time-stamping
# server, so the signature outlives the certificate; nothing is time-stamped
# without it.
set -euo pipefail

[ -n "${CALLBACKSETUP_SIGN_PKCS12:-}" ] || exit 0
if [ ! -f "$CALLBACKSETUP_SIGN_PKCS12" ]; then
  echo "sign-windows: no certificate at CALLBACKSETUP_SIGN_PKCS12=$CALLBACKSETUP_SIGN_PKCS12" >&2
  exit 1
fi
if ! command -v osslsigncode >/dev/null; then
  "$(dirname "$0")/install-deps.sh" osslsigncode
fi

timestamp=()
[ -n "${CALLBACKSETUP_SIGN_TIMESTAMP_URL:-}" ] && timestamp=(-ts "$CALLBACKSETUP_SIGN_TIMESTAMP_URL")

for file in "$@"; do
  signed="$file.signed"
  # The password goes through a pipe, never the command line (the process list shows that).
  if ! printf '%s' "${CALLBACKSETUP_SIGN_PASSWORD:-}" |
    osslsigncode sign -pkcs12 "$CALLBACKSETUP_SIGN_PKCS12" -readpass /dev/stdin -h sha256 \
      -n "回调地址设置工具" "${timestamp[@]}" -in "$file" -out "$signed" >"$signed.log" 2>&1; then
    cat "$signed.log" >&2
    rm -f "$signed" "$signed.log"
    echo "sign-windows: could not sign $file" >&2
    exit 1
  fi
  rm -f "$signed.log"
  mv "$signed" "$file"
  echo "signed $(basename "$file")"
done
