#!/bin/sh
set -eu
cd "$(dirname "$0")"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
gpg1 --homedir "$home" --batch --gen-key <<PARAMS
Key-Type: RSA
Key-Length: 2048
Key-Usage: sign
Name-Real: Demo-Abrechnungsstelle (nur Demonstration)
Name-Comment: Demo-Signaturschluessel
Name-Email: demo-signatur@abrechnung.invalid
Expire-Date: 0
%commit
PARAMS
gpg1 --homedir "$home" --armor --export demo-signatur@abrechnung.invalid >gpg/sign_key.asc
