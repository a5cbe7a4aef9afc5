#!/usr/bin/env bash
# Saves that ask before they write. A signed document: opening it says so; its first
# Ctrl+S asks whether to make the signatures invalid; Cancel writes nothing (the file
# keeps its bytes and its valid signature); Save writes it, and the saves after it
# don't ask again. An unsigned file whose file another program replaced while it was
# open: Ctrl+S asks before writing over it; Cancel keeps the other program's file, Save
# writes over it, and the next save doesn't ask; replaced again by another file of the
# same size and time (cp -p, then mv), it asks again; saved over, then rewritten in place
# with its size, inode and modification time kept, it asks again. The same for a file opened through
# its password, replaced while the password was being asked for.
set -euo pipefail
. "$(dirname "$0")/lib/window_test.sh" "$1" 770
need openssl
need pdfsig poppler-utils
need cmp diffutils
need pdfinfo poppler-utils
need qpdf

# A one-page PDF with a signature field whose value is a real detached CMS signature
# over its /ByteRange, made with a certificate of the test's own.
openssl req -x509 -newkey rsa:2048 -nodes -subj "/CN=Norvane Test" -days 2 \
  -keyout "$T/key.pem" -out "$T/cert.pem" 2>/dev/null
PYTHONPATH="$(dirname "$0")/lib" python3 - "$T" <<'PY'
import subprocess, sys
from pdf_objects import write_pdf
t = sys.argv[1]
hole = 8192  # hex digits kept for the signature
placeholder = b"[0 0000000000 0000000000 0000000000]"
objs = [b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
        b"<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signature1) /Rect [0 0 0 0] /F 132 /P 3 0 R /V 5 0 R >>",
        b"<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange " + placeholder +
        b" /Contents <" + b"0" * hole + b"> >>"]
write_pdf(t + "/signed.pdf", objs)
data = open(t + "/signed.pdf", "rb").read()
start = data.index(b"/Contents <") + len(b"/Contents ")
end = start + hole + 2
ranges = b"[0 %010d %010d %010d]" % (start, end, len(data) - end)
data = data.replace(placeholder, ranges)
open(t + "/signed-part.bin", "wb").write(data[:start] + data[end:])
subprocess.run(["openssl", "cms", "-sign", "-binary", "-in", t + "/signed-part.bin", "-signer", t + "/cert.pem",
                "-inkey", t + "/key.pem", "-outform", "DER", "-out", t + "/sig.der"], check=True)
sig = open(t + "/sig.der", "rb").read().hex().encode()
assert len(sig) <= hole, len(sig)
data = data[:start + 1] + sig + b"0" * (hole - len(sig)) + data[end - 1:]
open(t + "/signed.pdf", "wb").write(data)
PY
cp "$T/signed.pdf" "$T/original.pdf"
valid() { pdfsig "$1" 2>&1 | grep -q "Signature Validation: Signature is Valid"; }
valid "$T/signed.pdf" || fail "the fixture's signature: $(pdfsig "$T/signed.pdf" 2>&1)"
tiny_pdf "$T/plain.pdf" 1
qpdf --encrypt secret secret 256 -- "$T/plain.pdf" "$T/locked.pdf"

cat > "$T/script.txt" <<SCRIPT
wait-status ^This document is signed\. Saving it will make the signatures invalid\.\$
wait-rendered
key ctrl S
wait-shows save-question=signed
key Escape
wait-shows save-question=none
wait-file $T/cancel-checked
key ctrl S
wait-shows save-question=signed
key Enter
wait-status ^Saved\$
wait-shows tab 0* signed.pdf
wait-file $T/save-checked
key ctrl S
wait-shows save-question=none
open $T/plain.pdf
wait-rendered
wait-shows tab 1* plain.pdf
wait-file $T/replaced
key ctrl S
wait-shows save-question=stale
key Escape
wait-shows save-question=none
wait-file $T/stale-checked
key ctrl S
wait-shows save-question=stale
key Enter
wait-status ^Saved\$
key ctrl S
wait-shows save-question=none
wait-file $T/renamed
key ctrl S
wait-shows save-question=stale
key Escape
wait-shows save-question=none
wait-file $T/same-size-checked
key ctrl S
wait-shows save-question=stale
key Enter
wait-status ^Saved\$
wait-shows save-question=none
wait-file $T/rewritten
key ctrl S
wait-shows save-question=stale
key Escape
wait-shows save-question=none
open $T/locked.pdf
wait-shows tab 2 locked
wait-file $T/locked-replaced
unlock secret
wait-rendered
wait-shows tab 2* locked.pdf
key ctrl S
wait-shows save-question=stale
key Escape
wait-shows save-question=none
quit
SCRIPT
run_automation "$T/script.txt" "$T/run" "$T/signed.pdf" > "$T/out" &
runner=$!
said() {  # said PATTERN: waits until the script has said a line that starts so, or has ended
  while ! grep -q -- "^$1" "$T/out"; do
    kill -0 "$runner" 2>/dev/null || fail "the script ended before '$1': $(cat "$T/out") $(cat "$T/run/stderr")"
    sleep 0.1
  done
}
said "automation: wait-shows: save-question=none"
cmp -s "$T/signed.pdf" "$T/original.pdf" || fail "Cancel wrote the file"
valid "$T/signed.pdf" || fail "the signature after Cancel: $(pdfsig "$T/signed.pdf" 2>&1)"
touch "$T/cancel-checked"
said "automation: wait-shows: tab 0\* signed\.pdf "
! cmp -s "$T/signed.pdf" "$T/original.pdf" || fail "Save did not write the file"
[ "$(pdfinfo "$T/signed.pdf" | awk '/^Pages:/ {print $2}')" = 1 ] || fail "the saved file: $(pdfinfo "$T/signed.pdf" 2>&1)"
touch "$T/save-checked"

# Another program writes a new file of two pages in place of the open one.
said "automation: wait-shows: tab 1\* plain\.pdf "
tiny_pdf "$T/other.pdf" 2
mv "$T/other.pdf" "$T/plain.pdf"
cp "$T/plain.pdf" "$T/theirs.pdf"
touch "$T/replaced"
while [ "$(grep -c "^automation: wait-shows: save-question=none" "$T/out")" -lt 3 ]; do
  kill -0 "$runner" 2>/dev/null || fail "the script ended before the stale save's Cancel: $(cat "$T/out")"
  sleep 0.1
done
cmp -s "$T/plain.pdf" "$T/theirs.pdf" || fail "Cancel wrote over the other program's file"
touch "$T/stale-checked"

# After the save, another file of the same size and modification time is renamed over it:
# only the file's identity tells it from the one saved.
while [ "$(grep -c "^automation: wait-shows: save-question=none" "$T/out")" -lt 4 ]; do
  kill -0 "$runner" 2>/dev/null || fail "the script ended before the save over the stale file: $(cat "$T/out")"
  sleep 0.1
done
# Saved over: the document's one page, not the other program's two.
[ "$(pdfinfo "$T/plain.pdf" | awk '/^Pages:/ {print $2}')" = 1 ] || fail "the stale save: $(pdfinfo "$T/plain.pdf" 2>&1)"
# The saved file with another version number in its header.
python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); open(sys.argv[2], "wb").write(d[:7] + (b"6" if d[7:8] != b"6" else b"7") + d[8:])' \
  "$T/plain.pdf" "$T/same-size.pdf"
touch -r "$T/plain.pdf" "$T/same-size.pdf"
cp -p "$T/same-size.pdf" "$T/x.tmp"
mv "$T/x.tmp" "$T/plain.pdf"
touch "$T/renamed"
while [ "$(grep -c "^automation: wait-shows: save-question=none" "$T/out")" -lt 5 ]; do
  kill -0 "$runner" 2>/dev/null || fail "the script ended before the same-size replacement's Cancel: $(cat "$T/out")"
  sleep 0.1
done
cmp -s "$T/plain.pdf" "$T/same-size.pdf" || fail "Ctrl+S wrote over a same-size, same-time replacement without asking"
touch "$T/same-size-checked"

# Saved over again, then rewritten in place by another program that puts the size,
# inode and modification time back: only the change time tells.
while [ "$(grep -c "^automation: wait-shows: save-question=none" "$T/out")" -lt 6 ]; do
  kill -0 "$runner" 2>/dev/null || fail "the script ended before the save over the replacement: $(cat "$T/out")"
  sleep 0.1
done
before="$(stat -c '%s %i %Y.%y' "$T/plain.pdf")"
python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); open(sys.argv[2], "wb").write(d[:7] + (b"6" if d[7:8] != b"6" else b"7") + d[8:])' \
  "$T/plain.pdf" "$T/in-place.pdf"
touch -r "$T/plain.pdf" "$T/in-place.pdf"
cat "$T/in-place.pdf" > "$T/plain.pdf"
touch -r "$T/in-place.pdf" "$T/plain.pdf"
[ "$(stat -c '%s %i %Y.%y' "$T/plain.pdf")" = "$before" ] || fail "the rewrite changed more than the bytes: $before, $(stat -c '%s %i %Y.%y' "$T/plain.pdf")"
touch "$T/rewritten"
while [ "$(grep -c "^automation: wait-shows: save-question=none" "$T/out")" -lt 7 ]; do
  kill -0 "$runner" 2>/dev/null || fail "the script ended before the in-place rewrite's Cancel: $(cat "$T/out")"
  sleep 0.1
done
cmp -s "$T/plain.pdf" "$T/in-place.pdf" || fail "Ctrl+S wrote over an in-place rewrite of the same size, inode and time without asking"

# The protected file is replaced while its password is asked for: the document holds
# what was read before, and its save asks.
said "automation: wait-shows: tab 2 locked "
qpdf --encrypt secret secret 256 -- "$T/theirs.pdf" "$T/other.pdf"
mv "$T/other.pdf" "$T/locked.pdf"
cp "$T/locked.pdf" "$T/locked-theirs.pdf"
touch "$T/locked-replaced"
wait "$runner" || fail "the program failed: $(cat "$T/run/stderr")"
out="$(cat "$T/out")"
# Each asked twice (Cancel, then Save), never after that; the same-size replacement
# twice more (Cancel, then Save), the in-place rewrite and the protected file once each.
for kind_count in signed:2 stale:6; do
  [ "$(grep -cxF "automation: wait-shows: save-question=${kind_count%:*}" <<<"$out")" = "${kind_count#*:}" ] ||
    fail "the ${kind_count%:*} questions:
$out"
done
[ "$(grep -cxF "automation: wait-shows: save-question=none" <<<"$out")" = 8 ] || fail "the answers:
$out"
cmp -s "$T/locked.pdf" "$T/locked-theirs.pdf" || fail "the protected file was written over without a question"
! grep -q "timed out\|failed" <<<"$out" || fail "a step failed:
$out"
echo "ok"
