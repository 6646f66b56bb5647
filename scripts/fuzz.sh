#!/usr/bin/env bash
# Builds every libFuzzer target (bench/fuzz/fuzz_*.cpp) with clang into
# build-fuzz/ and runs each for the given number of seconds (default 300)
# from its seed corpus bench/fuzz/corpus_<name>/. Only the app sources a
# target needs are compiled into it, against Qt Core; app.so is not rebuilt.
# Findings land in build-fuzz/artifacts/; the script fails when any target does.
# A second argument (e.g. fuzz_feed) runs that target alone.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-300}"
only="${2:-${FUZZ_ONLY:-fuzz_*}}"  # one target by name (or FUZZ_ONLY=<name>), or all
out=build-fuzz
CXX="${CXX:-clang++}"
MOC="$(pkg-config --variable=libexecdir Qt6Core)/moc"
QT_CFLAGS="$(pkg-config --cflags Qt6Core Qt6Gui Qt6Qml)"
QT_LIBS="$(pkg-config --libs Qt6Core Qt6Gui Qt6Qml)"
FLAGS=(-std=c++20 -g -O1 -fPIC -fno-omit-frame-pointer
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -Isrc/app -Isrc/plugins -Isrc/engine/include -I"$out/moc" -I/usr/include/qcoro6 -I/usr/include/qcoro6/qcoro)

# The app sources each target takes: the records and, once it exists, the
# REST error that is built from reply bodies.
sources_for() {
  case "$1" in
    fuzz_records)
      ls src/app/core/models/*.cpp
      echo src/app/features/calls/data/group_call_peer.cpp
      echo src/app/features/conversation/presentation/header/admin_log_entry.cpp
      echo src/app/features/stickers/data/sticker_replies.cpp
      echo src/app/features/contacts/data/contact.cpp
      echo src/app/features/contacts/application/contact_invite.cpp
      echo src/app/features/profile/data/phone_state.cpp
      echo src/app/features/reports/data/report_reason.cpp
      echo src/app/features/stickers/presentation/sticker_rows.cpp
      echo src/app/features/conversation/presentation/scheduled/scheduled_rules.cpp
      echo src/app/core/util/time_format.cpp
      echo src/app/core/network/api_exception.cpp
      echo src/app/core/util/display_text.cpp
      ;;
    fuzz_pusher_frames)
      echo src/app/core/realtime/pusher_frame.cpp
      ;;
    fuzz_feed)
      ls src/app/core/models/*.cpp
      echo src/app/features/conversation/data/message_page.cpp
      echo src/app/features/conversation/application/feed_merge.cpp
      echo src/app/core/util/display_text.cpp
      ;;
    fuzz_call_signals)
      ls src/app/core/models/*.cpp
      echo src/app/core/network/api_exception.cpp
      echo src/app/core/realtime/realtime_timers.cpp
      echo src/app/core/util/display_text.cpp
      echo src/app/features/calls/data/sdp.cpp
      echo src/app/features/calls/application/call_state.cpp
      echo src/app/features/calls/application/call_signal_reading.cpp
      echo src/app/features/calls/application/call_controller.cpp
      ;;
    fuzz_group_call)
      echo src/app/features/calls/data/sdp.cpp
      echo src/app/features/calls/application/group/group_call_controller.cpp
      echo src/app/features/calls/application/group/group_call_legs.cpp
      ;;
    fuzz_offer_sdp)
      echo src/plugins/webrtc/sdp_offer.cpp
      ;;
    fuzz_ice_servers)
      echo src/plugins/webrtc/ice_servers.cpp
      ;;
    fuzz_body_text)
      echo src/app/features/conversation/presentation/feed/body_text.cpp
      ;;
    fuzz_stories)
      ls src/app/core/models/*.cpp
      echo src/app/features/stories/data/story.cpp
      echo src/app/features/stories/domain/story_layer.cpp
      echo src/app/features/stories/domain/story_background.cpp
      ;;
    fuzz_mention)
      ls src/app/core/models/*.cpp
      echo src/app/core/network/api_exception.cpp
      echo src/app/core/util/display_text.cpp
      echo src/app/features/conversation/presentation/composer/composer_rules.cpp
      ;;
  esac
  return 0
}

mkdir -p "$out/obj" "$out/moc" "$out/artifacts"

compile() {  # source object
  if [ ! -f "$2" ] || [ "$1" -nt "$2" ] || [ -n "$(find src/app/core -name '*.h' -newer "$2" -print -quit 2>/dev/null)" ]; then
    # shellcheck disable=SC2086
    "$CXX" "${FLAGS[@]}" "${EXTRA[@]}" $QT_CFLAGS -c "$1" -o "$2"
  fi
}

status=0
for target_src in bench/fuzz/$only.cpp; do
  name="$(basename "$target_src" .cpp)"
  # clang 14 cannot emit coroutines under the undefined-behaviour sanitizer.
  EXTRA=()
  [ "$name" = fuzz_call_signals ] && EXTRA=(-fno-sanitize=undefined)
  [ "$name" = fuzz_group_call ] && EXTRA=(-fno-sanitize=undefined -Itests)
  objs=()
  for src in $(sources_for "$name"); do
    obj="$out/obj/$(echo "$src" | tr / _).o"
    compile "$src" "$obj"
    objs+=("$obj")
    # Gadgets and objects need their meta-object code.
    hdr="${src%.cpp}.h"
    if [ -f "$hdr" ] && grep -qE 'Q_(GADGET|OBJECT)' "$hdr"; then
      moc_src="$out/moc/moc_$(basename "$hdr" .h).cpp"
      "$MOC" -Isrc/app "$hdr" -o "$moc_src"
      compile "$moc_src" "$moc_src.o"
      objs+=("$moc_src.o")
    fi
  done
  # The group call's fake media stack needs the platform interface's meta-objects.
  if [ "$name" = fuzz_group_call ]; then
    "$MOC" src/engine/include/zelvo/platform/webrtc.h -o "$out/moc/moc_webrtc.cpp"
    compile "$out/moc/moc_webrtc.cpp" "$out/moc/moc_webrtc.cpp.o"
    objs+=("$out/moc/moc_webrtc.cpp.o")
  fi
  echo "fuzz: building $name"
  # shellcheck disable=SC2086
  "$CXX" "${FLAGS[@]}" "${EXTRA[@]}" $QT_CFLAGS "$target_src" "${objs[@]}" $QT_LIBS -o "$out/$name"

  seeds="bench/fuzz/corpus_${name#fuzz_}"
  work="$out/corpus_${name#fuzz_}"
  mkdir -p "$work"
  dict=()
  [ -f "bench/fuzz/${name#fuzz_}.dict" ] && dict=(-dict="bench/fuzz/${name#fuzz_}.dict")
  echo "fuzz: running $name for ${seconds}s"
  if ! "$out/$name" "$work" "$seeds" "${dict[@]}" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$out/artifacts/$name-" 2>&1 | tee "$out/$name.log" | tail -n 40; then
    status=1
  fi
done
exit "$status"
