// Essentia's multi-feature beat tracker (RhythmExtractor2013, "multifeature") on one file of raw 32-bit
// float mono samples at 44.1 kHz; prints {"tempo": ..., "beats": [...]} as JSON.
"use strict";
const fs = require("fs");
const path = process.argv[2];
const { EssentiaWASM, Essentia } = require("essentia.js");
const essentia = new Essentia(EssentiaWASM);
const bytes = fs.readFileSync(path);
const samples = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
const signal = essentia.arrayToVector(samples);
const result = essentia.RhythmExtractor2013(signal, 208, "multifeature", 40);
const beats = Array.from(essentia.vectorToArray(result.ticks));
process.stdout.write(JSON.stringify({ tempo: result.bpm, beats: beats }) + "\n");
