#!/bin/sh
# Rebuilds the sound fixtures of the engine and media tests with SoX and oggenc.
# Run from this folder; the files are committed, so the tests need neither tool.
set -e
sox -n -r 22050 -b 8 -c 1 tone8_mono.wav synth 0.1 sine 440
sox -n -r 11025 -b 16 -c 2 tone16_stereo.wav synth 0.05 sine 440 sine 660
# About 0.7 s of mono 16-bit at 22,050 Hz: some 31,000 bytes, shorter than one
# 32,768-byte half of a stream buffer.
sox -n -r 22050 -b 16 -c 1 -t wav - synth 0.7 sine 330 | oggenc -Q -q 0 -o short.ogg -
# About 2 s of stereo at 22,050 Hz: some 176,000 bytes, several halves.
sox -n -r 22050 -b 16 -c 2 -t wav - synth 2 sine 220 sine 440 | oggenc -Q -q 0 -o music.ogg -
# A valid stream of no sound at all: only the Vorbis headers.
sox -n -r 22050 -b 16 -c 1 -t wav - synth 0 sine 300 trim 0 0 | oggenc -Q -q 0 -o empty.ogg -
# One second of a sine at half of full scale, mono at 44,100 Hz, a whole number
# of cycles so that it loops without a seam: the capture tests measure levels,
# fades and crossfades from these.
sox -n -r 44100 -b 16 -c 1 -t wav - synth 1 sine 440 vol 0.5 | oggenc -Q -q 6 -o tone440.ogg -
sox -n -r 44100 -b 16 -c 1 -t wav - synth 1 sine 660 vol 0.5 | oggenc -Q -q 6 -o tone660.ogg -
