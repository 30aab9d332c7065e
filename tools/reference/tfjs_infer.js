// Runs a TensorFlow.js graph model under Node.js, the reference the converted networks are
// checked and timed against.
//
//   node tfjs_infer.js --modules DIR --model MODEL.json --backend cpu|wasm
//        --image NAME=FILE:HxW      8-bit RGB rows, fed as float32 [1,H,W,3] in 0..1
//        [--scalar NAME=VALUE]      a scalar input (e.g. a zero recurrent state)
//        [--tensor NAME=FILE:SHAPE] raw little-endian float32 fed with SHAPE (N,H,W,C; e.g. a state)
//        [--output NAME=FILE]       write that output as raw little-endian float32
//        [--runs N]                 time N more runs after the first and print the figures as JSON
//
// DIR is the node_modules folder that holds @tensorflow/*.
'use strict';

const fs = require('fs');
const path = require('path');

function parseArgs(argv) {
  const args = { image: [], scalar: [], tensor: [], output: [], runs: 0, backend: 'wasm' };
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '');
    const value = argv[i + 1];
    if (value === undefined) throw new Error(`missing value after ${argv[i]}`);
    if (Array.isArray(args[key])) args[key].push(value);
    else if (key === 'runs') args.runs = Number(value);
    else args[key] = value;
  }
  for (const required of ['modules', 'model']) {
    if (!args[required]) throw new Error(`--${required} is required`);
  }
  return args;
}

function split(text, separator) {
  const at = text.indexOf(separator);
  if (at < 0) throw new Error(`expected ${separator} in ${text}`);
  return [text.slice(0, at), text.slice(at + 1)];
}

function fileHandler(modelPath) {
  return {
    load: async () => {
      const model = JSON.parse(fs.readFileSync(modelPath, 'utf8'));
      const folder = path.dirname(modelPath);
      const weightSpecs = [];
      const buffers = [];
      for (const group of model.weightsManifest) {
        weightSpecs.push(...group.weights);
        for (const file of group.paths) buffers.push(fs.readFileSync(path.join(folder, file)));
      }
      const data = Buffer.concat(buffers);
      return {
        modelTopology: model.modelTopology,
        format: model.format,
        generatedBy: model.generatedBy,
        convertedBy: model.convertedBy,
        signature: model.signature,
        userDefinedMetadata: model.userDefinedMetadata,
        weightSpecs,
        weightData: data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength),
      };
    },
  };
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const load = (name) => require(path.join(args.modules, '@tensorflow', name));
  const tf = load('tfjs-core');
  load('tfjs-converter');
  if (args.backend === 'wasm') {
    const wasm = load('tfjs-backend-wasm');
    wasm.setWasmPaths(path.join(args.modules, '@tensorflow', 'tfjs-backend-wasm', 'dist') + path.sep);
  } else {
    load('tfjs-backend-cpu');
  }
  await tf.setBackend(args.backend);
  await tf.ready();
  const { loadGraphModel } = load('tfjs-converter');
  const model = await loadGraphModel(fileHandler(args.model));

  const feeds = {};
  for (const spec of args.image) {
    const [name, rest] = split(spec, '=');
    const [file, size] = [rest.slice(0, rest.lastIndexOf(':')), rest.slice(rest.lastIndexOf(':') + 1)];
    const [h, w] = size.split('x').map(Number);
    const bytes = fs.readFileSync(file);
    if (bytes.length !== h * w * 3) throw new Error(`${file}: expected ${h * w * 3} bytes of RGB, found ${bytes.length}`);
    feeds[name] = tf.tidy(() => tf.div(tf.tensor4d(new Uint8Array(bytes), [1, h, w, 3], 'float32'), 255));
  }
  for (const spec of args.scalar) {
    const [name, value] = split(spec, '=');
    feeds[name] = tf.scalar(Number(value));
  }
  for (const spec of args.tensor) {
    const [name, rest] = split(spec, '=');
    const [file, shapeText] = [rest.slice(0, rest.lastIndexOf(':')), rest.slice(rest.lastIndexOf(':') + 1)];
    const shape = shapeText.split(',').map(Number);
    const bytes = fs.readFileSync(file);
    const count = shape.reduce((a, b) => a * b, 1);
    if (bytes.length !== count * 4) throw new Error(`${file}: expected ${count * 4} bytes of float32, found ${bytes.length}`);
    const values = new Float32Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
    feeds[name] = tf.tensor(values, shape, 'float32');
  }
  const outputs = args.output.map((spec) => split(spec, '='));
  const names = outputs.map(([name]) => name);
  // Graphs with control flow only run asynchronously.
  const controlFlow = model.artifacts.modelTopology.node.some((n) => n.op === 'Switch' || n.op === 'Merge');
  const run = async () => {
    const result = controlFlow ? await model.executeAsync(feeds, names) : model.execute(feeds, names);
    return Array.isArray(result) ? result : [result];
  };

  const started = process.hrtime.bigint();
  const results = await run();
  const firstMs = Number(process.hrtime.bigint() - started) / 1e6;
  for (let i = 0; i < outputs.length; i++) {
    const data = await results[i].data();
    fs.writeFileSync(outputs[i][1], Buffer.from(data.buffer, data.byteOffset, data.byteLength));
  }
  tf.dispose(results);

  const times = [];
  for (let i = 0; i < args.runs; i++) {
    const t0 = process.hrtime.bigint();
    const r = await run();
    await Promise.all(r.map((t) => t.data()));
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
    tf.dispose(r);
  }
  times.sort((a, b) => a - b);
  const median = times.length ? times[Math.floor(times.length / 2)] : firstMs;
  process.stdout.write(JSON.stringify({ backend: args.backend, first_ms: firstMs, median_ms: median,
    runs: times.length, peak_rss_mb: process.resourceUsage().maxRSS / 1024 }) + '\n');
}

main().catch((e) => {
  process.stderr.write(`tfjs_infer: ${e.message}\n`);
  process.exit(1);
});
