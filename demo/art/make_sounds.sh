#!/usr/bin/env bash
# Makes every sound of the sample game with SoX, oggenc (vorbis-tools) and, for
# the spoken line, espeak-ng, and writes them as Ogg Vorbis (44,100 Hz) into
# demo/data, next to the scenes that play them:
#
#   s01_gate/_sounds/m_gate.ogg          music of the gate: 24 s, stereo, looping;
#                                        a slow plucked arpeggio in A minor over a
#                                        soft pad, with reverb
#   s02_hall/_sounds/m_hall.ogg          music of the hall: 24 s, stereo, looping;
#                                        a quicker bell-like figure in D major over
#                                        an organ pad and a bass, in a larger room
#   _interface/hud/_sounds/amb_wind.ogg  wind: 8 s, stereo, looping; filtered brown
#                                        and pink noise that swells slowly
#   _interface/hud/_sounds/click.ogg     a soft click of the interface (0.07 s)
#   _interface/hud/_sounds/pickup.ogg    a bright chime when an item is picked up
#                                        (0.5 s)
#   s01_gate/_sounds/vo_gate.ogg         the spoken line at the lantern, mono:
#                                        "The lantern is dark. Perhaps something in
#                                        the niche will light it."
#
# The sounds are committed, so the game needs nothing of this to run; run the
# script again only to change them (scripts/setup installs the tools). SoX runs
# in its repeatable mode and oggenc with a fixed serial number, so that the
# bytes stay the same from run to run.
#
# The loops: each piece of music is rendered with its reverb tail past the end
# of the loop, and the tail is mixed back onto the start, so that the end flows
# into the start as if it had played before. The wind is made a second longer
# than its loop, and that last second is crossfaded over the first one.
set -euo pipefail
cd "$(dirname "$0")/../data"

for tool in sox:sox oggenc:vorbis-tools espeak-ng:espeak-ng; do
    command -v "${tool%%:*}" >/dev/null ||
        { echo "make_sounds: ${tool%%:*} is needed (Debian package ${tool#*:})" >&2; exit 1; }
done

rate=44100
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# SoX, repeatable (fixed seeds for noise and dither) and quiet.
sx() { sox -R -V1 "$@"; }

# Intermediate files are 32-bit float: many quiet notes mix without rounding.
# SoX works in fixed point between the files, though, so every step keeps its
# levels well below full scale (no clipping).
float=(-e floating-point -b 32)

# Encodes the WAV $1 as Ogg Vorbis of quality $3 (2 when not given) into $2.
encode() {
    mkdir -p "$(dirname "$2")"
    # Raw PCM into oggenc: it needs nothing of the WAV header but these three.
    sx "$1" -b 16 -e signed-integer -t raw - |
        oggenc -Q -r -B 16 -C "$(soxi -c "$1")" -R "$rate" -s 20240 -q "${3:-2}" -o "$2" -
    echo "make_sounds: $2 ($(stat -c %s "$2") bytes)"
}

# One stereo note into $tmp/$1: a SoX synth of $3 seconds starting at $2
# seconds, with left and right gains $4 and $5; the rest are synth arguments
# and effects (after "--"), e.g. `pluck %-12 -- fade 0 3 2`.
note() {
    local out=$1 start=$2 length=$3 left=$4 right=$5
    shift 5
    local synth=() effects=()
    while (($# > 0)) && [[ $1 != -- ]]; do synth+=("$1"); shift; done
    (($# > 0)) && shift
    effects=("$@")
    # One channel per tone; the effects mix them down to one before the panning.
    local channels
    channels=$(printf '%s\n' "${synth[@]}" | grep -cE '^(sine|square|triangle|sawtooth|pluck|[a-z]+noise)$')
    sx -r "$rate" -c "$channels" -n "${float[@]}" "$tmp/$out.wav" synth "$length" "${synth[@]}" \
        vol 0.25 "${effects[@]}" remix 1v"$left" 1v"$right" pad "$start"
}

# Milliseconds $1 as seconds for SoX ("1.250").
seconds() { printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)); }

# Mixes the files $tmp/$2* (all the notes of one layer, each scaled by one
# over their number) into $tmp/$1.wav, normalised to -6 dB.
layer() {
    sx -m "$tmp/$2"*.wav "${float[@]}" "$tmp/$1.wav" gain -n -6
}

# Mixes layers ($2 $3 ... as NAME:GAIN, the gains adding up to at most 1.5)
# into $tmp/$1.wav.
mix() {
    local out=$1 inputs=() layer_gain
    shift
    for layer_gain in "$@"; do inputs+=(-v "${layer_gain#*:}" "$tmp/${layer_gain%%:*}.wav"); done
    sx -m "${inputs[@]}" "${float[@]}" "$tmp/$out.wav"
}

# Folds a render longer than the loop of $2 seconds back onto its start:
# $tmp/$1.wav becomes $tmp/$1_loop.wav, exactly $2 seconds, normalised to -3 dB.
fold() {
    local name=$1 length=$2
    sx "$tmp/$name.wav" "${float[@]}" "$tmp/${name}_head.wav" trim 0 "$length"
    sx "$tmp/$name.wav" "${float[@]}" "$tmp/${name}_tail.wav" trim "$length"
    sx -m -v 0.5 "$tmp/${name}_head.wav" -v 0.5 "$tmp/${name}_tail.wav" "${float[@]}" \
        "$tmp/${name}_loop.wav" trim 0 "$length" gain -n -3
}

# Semitones (from A4) of chord $1's arpeggio tone $2, chords given as "t0 t1 t2 t3 t4".
tone() {
    local tones
    read -ra tones <<<"$1"
    echo "${tones[$2]}"
}

# ---- The gate: A minor, a note every half second, four chords of 6 s ----

echo "make_sounds: the music of the gate"
gate_arp=("-12 -5 2 3 7" "-16 -9 -5 0 7" "-19 -12 -4 3 7" "-17 -10 -5 0 2")
gate_pad=("-24 -17 -9" "-28 -21 -12" "-31 -24 -16" "-29 -22 -12")
gate_pattern=(0 1 2 3 4 3 2 1 2 3 2 1)
for c in 0 1 2 3; do
    for i in "${!gate_pattern[@]}"; do
        n=$(tone "${gate_arp[$c]}" "${gate_pattern[$i]}")
        start=$(seconds $((c * 6000 + i * 500)))
        # Alternating a little left and right; the first note of a chord is stronger.
        if ((i % 2 == 0)); then gains=(0.9 0.6); else gains=(0.6 0.9); fi
        level=$([[ $i == 0 ]] && echo 1.0 || echo 0.7)
        note "ga_$c$(printf %02d "$i")" "$start" 3 "${gains[@]}" pluck "%$n" -- vol "$level" lowpass 3000
    done
    read -ra pad <<<"${gate_pad[$c]}"
    for v in "${!pad[@]}"; do
        # Two sines a little out of tune beat slowly; the chord swells in and out.
        note "gp_$c$v" "$((c * 6))" 7.5 0.8 0.8 sine "%${pad[$v]}" sine "%${pad[$v]}.06" -- \
            remix - tremolo 0.25 20 fade q 2 7.5 3
    done
done
# A low note under each second chord, a little mystery.
for c in 1 3; do
    note "gb_$c" "$((c * 6 + 3))" 3 0.7 0.7 sine "%$(( $(tone "${gate_arp[$c]}" 0) - 12 ))" -- fade q 0.8 3 2
done
layer gate_arp ga_
layer gate_pad gp_
layer gate_bass gb_
mix gate gate_arp:0.55 gate_pad:0.35 gate_bass:0.2
sx "$tmp/gate.wav" "${float[@]}" "$tmp/gate_wet.wav" pad 0 6 gain -n -8 reverb 70 50 90 60 20 0 lowpass 9000 gain -n -3
fold gate_wet 24
encode "$tmp/gate_wet_loop.wav" s01_gate/_sounds/m_gate.ogg 1

# ---- The hall: D major, a note every 0.375 s, eight chords of 3 s ----

echo "make_sounds: the music of the hall"
hall_arp=("-7 -3 0 5 9" "-10 -7 -3 2 5" "-10 -7 -2 2 5" "-8 -5 0 4 7"
    "-3 0 5 9 12" "-2 2 5 10 14" "-5 -2 2 7 10" "-8 -5 -2 0 4")
hall_bass=(-31 -34 -38 -36 -27 -26 -29 -24)
hall_pattern=(0 2 4 3 1 3 2 4)
for c in 0 1 2 3 4 5 6 7; do
    for i in "${!hall_pattern[@]}"; do
        n=$(tone "${hall_arp[$c]}" "${hall_pattern[$i]}")
        start=$(seconds $((c * 3000 + i * 375)))
        if ((i % 2 == 0)); then gains=(0.8 0.7); else gains=(0.7 0.8); fi
        # A bell: the note with its octave and twelfth, dying away.
        note "ha_$c$(printf %02d "$i")" "$start" 1.6 "${gains[@]}" \
            sine "%$n" sine "%$((n + 12))" sine "%$((n + 19))" -- \
            remix 1v0.7 2v0.2 3v0.08 fade l 0.005 1.6 1.55
    done
    b=${hall_bass[$c]}
    note "hb_$c" "$((c * 3))" 3.2 0.9 0.9 triangle "%$b" -- lowpass 500 fade q 0.05 3.2 1
    read -ra chord <<<"${hall_arp[$c]}"
    # An organ-like chord: soft square waves an octave below the arpeggio.
    note "hp_$c" "$((c * 3))" 3.4 0.8 0.8 square "%$((chord[0] - 12))" square "%$((chord[1] - 12))" \
        square "%$((chord[2] - 12))" -- remix - lowpass 900 lowpass 900 fade q 0.4 3.4 0.6
done
layer hall_arp ha_
layer hall_bass hb_
layer hall_pad hp_
mix hall hall_arp:0.5 hall_bass:0.3 hall_pad:0.2
sx "$tmp/hall.wav" "${float[@]}" "$tmp/hall_wet.wav" pad 0 6 gain -n -8 reverb 85 50 100 50 40 0 lowpass 8000 gain -n -3
fold hall_wet 24
encode "$tmp/hall_wet_loop.wav" s02_hall/_sounds/m_hall.ogg 1

# ---- The wind: 9 s made, the last second crossfaded over the first ----

echo "make_sounds: the wind"
# Brown noise for the body, pink noise whistling through a narrow band; each
# swells with its own slow tremolo (a whole number of periods in 8 s).
sx -r "$rate" -c 2 -n "${float[@]}" "$tmp/wind_body.wav" synth 9 brownnoise brownnoise \
    vol 0.3 highpass 60 lowpass 700 tremolo 0.125 60 gain -n -6
sx -r "$rate" -c 2 -n "${float[@]}" "$tmp/wind_whistle.wav" synth 9 pinknoise pinknoise \
    vol 0.3 bandpass 900 3q bandpass 900 3q tremolo 0.25 80 gain -n -6
mix wind wind_body:0.8 wind_whistle:0.25
sx "$tmp/wind.wav" "${float[@]}" "$tmp/wind_main.wav" trim 0 8 fade q 1
sx "$tmp/wind.wav" "${float[@]}" "$tmp/wind_end.wav" trim 8 1 fade q 0 1 1
sx -m -v 0.5 "$tmp/wind_main.wav" -v 0.5 "$tmp/wind_end.wav" "${float[@]}" "$tmp/wind_loop.wav" gain -n -6
encode "$tmp/wind_loop.wav" _interface/hud/_sounds/amb_wind.ogg 1

# ---- The interface ----

echo "make_sounds: the click and the pickup chime"
# A short falling tick, muffled.
sx -r "$rate" -c 1 -n "${float[@]}" "$tmp/click.wav" synth 0.07 sine 1400-500 \
    vol 0.5 lowpass 2500 fade q 0.002 0.07 0.06 gain -n -8
encode "$tmp/click.wav" _interface/hud/_sounds/click.ogg 3

# Two bell notes a fifth apart (E6, B6), the second a little later.
note pk_0 0 0.45 1 1 sine %19 sine %31 -- remix 1v0.8 2v0.25 fade l 0.003 0.45 0.42
note pk_1 0.07 0.43 1 1 sine %26 sine %38 -- remix 1v0.8 2v0.25 fade l 0.003 0.43 0.4
layer pickup pk_
sx "$tmp/pickup.wav" "${float[@]}" "$tmp/pickup_wet.wav" gain -n -8 reverb 30 50 30 remix - \
    trim 0 0.5 fade 0 0.5 0.1 gain -n -3
encode "$tmp/pickup_wet.wav" _interface/hud/_sounds/pickup.ogg 3

# ---- The spoken line ----

echo "make_sounds: the spoken line"
espeak-ng -v en-gb -s 135 -p 40 -w "$tmp/vo_raw.wav" \
    "The lantern is dark. Perhaps something in the niche will light it."
sx "$tmp/vo_raw.wav" -r "$rate" "${float[@]}" "$tmp/vo.wav" gain -6 highpass 80 pad 0.1 0.2 gain -n -3
encode "$tmp/vo.wav" s01_gate/_sounds/vo_gate.ogg 2

echo "make_sounds: sounds written under $(pwd)"
