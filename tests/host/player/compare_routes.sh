#!/bin/sh
# Plays the demo by the native route and by the host route (through the
# script module) and compares the answers: names and payloads in order,
# leaving out the wake-up's own reports (progress, patch downloads), the
# byte calls' printed results and the answers of the sample module's own
# commands (named "Sample...": by the native route they only register a key).
# Both runs see the photo face clip through the front camera.
# The host run serves the sample resource server, so the patch flow
# downloads and the module comes from the server.
# Usage: compare_routes.sh PLAYER SOURCE_DIR BUILD_DIR WORK_DIR
set -eu
player=$1 source=$2 build=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
# The answers do not depend on what the estimator reads, so both storages
# start with the estimator's skin-patch marker as the landmark model: the
# model copy keeps a file already there, and the runs skip the shape
# predictor's 100 MB copy and its cost (the landmark path's own runs are
# the demo session and the face tracking test).
for run in native host; do
  mkdir -p "$work/$run"
  printf 'pelmora-landmarks 1\n' > "$work/$run/MODEL_ZK_IM_FT_v2.0.0.mnn"
done
# The two scripts send the same commands, each by its own route.
commands() { grep -E '^(native|native-bytes|host|host-bytes) ' "$1" | sed -E 's/^(native|host)(-bytes)? //' | grep -v '^WakeUpUnity$' | grep -v '^StartApp$'; }
commands "$source/host/player/demo.stage" > "$work/native.commands"
commands "$source/host/player/demo-host.stage" > "$work/host.commands"
diff "$work/native.commands" "$work/host.commands"
"$player" --script "$source/host/player/demo.stage" --persistent "$work/native" --log "$work/native.log" \
  --camera-front "$build/face-clip" > "$work/native.jsonl"
"$player" --script "$source/host/player/demo-host.stage" --persistent "$work/host" --log "$work/host.log" \
  --resource-server "$build/resource-server" --camera-front "$build/face-clip" > "$work/host.jsonl"
# Paths in answers differ by the run's storage folder, by the second a PNG
# was taken in and by the moment a recording was named: all are left out.
answers() { grep '"name"' "$1" | grep -v -e '"name":"WakeUpUnity' -e '"name":"UnityUIDownLoad' -e '"name":"Sample' | sed 's/^{"frame":[0-9]*,//' |
  sed -E -e "s#$2/##g" -e 's#[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}\.png#TIME.png#g' \
      -e 's#recording_[0-9_]+\.(mp4|gif)#recording_TIME.\1#g'; }
answers "$work/native.jsonl" "$work/native" > "$work/native.answers"
answers "$work/host.jsonl" "$work/host" > "$work/host.answers"
test -s "$work/native.answers"
grep -q '"name":"WakeUpUnityComplate","payload":\["WakeUpUnityComplate","True"\]' "$work/host.jsonl"
grep -q '"name":"UnityUIDownLoad"' "$work/host.jsonl"
# The module's own face-recording commands were answered, and the finished
# record came back from the dispatcher's value form as bytes.
for own_answer in SampleStartRecordFaceAnim SampleStopRecordFaceAnim SamplePlayFaceAnim; do
  grep -q "\"name\":\"$own_answer\",\"payload\":\[\"$own_answer\",\"True\"\]" "$work/host.jsonl"
done
grep -q '"call":"GetAnimationClipData","base64":"' "$work/host.jsonl"
diff "$work/native.answers" "$work/host.answers"
echo "routes answer alike: $(wc -l < "$work/host.answers") answers"
