#!/usr/bin/env bash
# Shows the companion at work on a computer without the service: builds it, starts the stand-in
# service, the fixture chat app as the WhatsApp page (when the browser is installed) and the
# companion in a temporary home holding a small sample Messages database, a signed-in token pair
# and WhatsApp switched on, lets them run for about 45 seconds (the WhatsApp page is read on the
# 30 s tick once it has loaded), and tells what the service and the page received.
# Usage: tools/try.sh [seconds]
# The stand-in programs are built with the tests, so the build installs the tests' package set
# first when any of it is missing. With TARVO_TRY_BUILD naming a build folder that holds the four
# programs, nothing is built or installed: the test that runs this script does so from whichever
# build it tests.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-45}"

build="${TARVO_TRY_BUILD:-}"
if [ -z "$build" ]; then
  bash "$root/tools/build.sh" plain tarvo-companion tarvo-stand-in-service tarvo-sample-messages tarvo-chat-app
  build="$root/build"
fi

home="$(mktemp -d)"
pids=()
finish() {
  for pid in "${pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$home"
}
trap finish EXIT

base64url() { base64 -w0 | tr '+/' '-_' | tr -d '='; }

# The first line a helper program prints (where it listens), once it has printed it.
firstLine() {
  local line=""
  for _ in $(seq 100); do
    line="$(head -n1 "$1")"
    [ -n "$line" ] && break
    sleep 0.1
  done
  [ -n "$line" ] || { echo "try: the $2 did not start" >&2; cat "$1" >&2; exit 1; }
  printf '%s' "$line"
}

mkdir -p "$home/config/tarvo" "$home/data/com.tarvo.companion" "$home/tmp" "$home/run" "$home/cache" "$home/state"
# The program's own folders are the user's alone, as the program makes them.
chmod 700 "$home/config/tarvo" "$home/data/com.tarvo.companion" "$home/run"
"$build/tests/Support/tarvo-sample-messages" "$home"

cat > "$home/script.json" <<'EOF'
{"relayJobs": [{"id": "job-1", "channelKind": "imessage", "threadId": "thread-1",
                "conversationRef": "+15550100", "body": "Running ten minutes late",
                "waitingSeconds": 4, "attempts": 0},
               {"id": "job-2", "channelKind": "whatsapp", "threadId": "thread-2",
                "conversationRef": "491700000009@c.us", "body": "On my way",
                "waitingSeconds": 4, "attempts": 0}]}
EOF
now="$(date +%s)"
cat > "$home/chats.json" <<EOF
{"chats": [{"ref": "491700000001@c.us", "name": "Ana Lima", "messages": [
             {"id": "a1", "t": $((now - 120)), "text": "Are we still on for tonight?"},
             {"id": "a2", "t": $((now - 60)), "text": "Yes, at eight", "fromMe": true}]},
           {"ref": "120363000000000001@g.us", "name": "Family", "messages": [
             {"id": "g1", "t": $((now - 90)), "text": "Photos from Sunday", "author": "491700000002@c.us",
              "pre": "[10:25, 10/12/2026] Bea Braun: ",
              "media": {"type": "image", "mime": "image/jpeg", "size": 600, "blob": 600}}]}]}
EOF
"$build/tests/Support/tarvo-stand-in-service" --record "$home/record.jsonl" --script "$home/script.json" \
  > "$home/service.out" 2>&1 &
pids+=("$!")
url="http://127.0.0.1:$(firstLine "$home/service.out" "stand-in service")"

chatapp=""
if [ -x /usr/lib/chromium/chromium ]; then
  "$build/tests/Support/tarvo-chat-app" --page "$root/tests/PageScripts/fixtures/chatApp.html" \
    --state "$home/chats.json" --record "$home/page.jsonl" > "$home/chatapp.out" 2>&1 &
  pids+=("$!")
  chatapp="$(firstLine "$home/chatapp.out" "chat app")"
fi

token="$(printf '%s' '{"alg":"HS256","typ":"JWT"}' | base64url).$(printf '%s' '{"sub":"try","exp":4000000000}' | base64url).dHJ5"
printf '{"TarvoBaseURL":"%s","TarvoApiURL":"%s","TarvoDeviceId":"device-try","TarvoWhatsappEnabled":true,%s}\n' \
  "$url" "$url" "\"TarvoWhatsappWebURL\":\"$chatapp\"" > "$home/config/tarvo/settings.json"
printf '{"accessToken":"%s","refreshToken":"refresh-try"}\n' "$token" > "$home/data/com.tarvo.companion/secrets.json"
chmod 600 "$home/data/com.tarvo.companion/secrets.json"

echo "try: the stand-in service listens at $url, the chat app as WhatsApp at ${chatapp:-nowhere (no browser)};" \
  "the companion runs for ${seconds} s in $home"
HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  XDG_STATE_HOME="$home/state" XDG_RUNTIME_DIR="$home/run" TMPDIR="$home/tmp" \
  "$build/TarvoCompanion/tarvo-companion" 2> "$home/companion.log" &
companion="$!"
pids+=("$companion")
sleep "$seconds"
kill -TERM "$companion"
status=0
wait "$companion" || status=$?

record="$home/record.jsonl"
requests() { grep -c "\"method\":\"$1\",\"path\":\"$2" "$record" || true; }
echo
echo "What the service received:"
echo "  heartbeats:        $(requests POST '/v1/relay/heartbeat"')"
echo "  messages ingested: $(grep '"path":"/v1/ingest"' "$record" | grep -o '"externalMessageId":"[^"]*"' | sort -u | wc -l)" \
  "(in $(requests POST '/v1/ingest"') requests)"
echo "  files uploaded:    $(requests POST '/v1/ingest/attachments/')"
echo "  message events:    $(requests POST '/v1/ingest/message-events"') batches"
echo "  relay jobs:        $(grep -c '"path":"/v1/relay/jobs/claim".*"answer":{"jobs":\[{' "$record" || true) claim(s) handed out a job"
report="$(grep '"path":"/v1/relay/jobs/job-1/result"' "$record" | grep -o '"body":{[^}]*}' | head -n1 || true)"
echo "  relay report:      ${report:-none}"
echo "  WhatsApp messages: $(grep '"path":"/v1/ingest"' "$record" | grep '"channelId":"channel-whatsapp"' |
  grep -o '"externalMessageId":"[^"]*"' | sort -u | wc -l) handed over"
report="$(grep '"path":"/v1/relay/jobs/job-2/result"' "$record" | grep -o '"body":{[^}]*}' | head -n1 || true)"
echo "  WhatsApp relay:    ${report:-none}"
if [ -n "$chatapp" ]; then
  echo
  echo "What the WhatsApp page saw sent:"
  grep -E '"type":"(sent|fileSent)"' "$home/page.jsonl" | sed 's/^/  /' || echo "  nothing"
fi
echo
echo "The companion stopped with exit status $status. Its log:"
sed 's/^/  /' "$home/companion.log"

# The log is for people to read and paste: it never carries a token, the stored ones or any the
# service handed out.
for secret in "$token" refresh-try stand-in-refresh-; do
  if grep -qF -- "$secret" "$home/companion.log"; then
    echo "try: the companion's log carries a token" >&2
    exit 1
  fi
done
