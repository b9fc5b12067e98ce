// Interleaved timings of this library, resvg-js and Skia (@napi-rs/canvas) on the same files.
//
//   node compare.js --driver PATH --modules DIR [--font FILE] [--widths 512,2048] [--budget S]
//                   [--json OUT] FILE...
//
// For every file and width, the rounds alternate between the three renderers, so that the noise
// of a shared machine falls on all of them alike. A round takes one sample of each: this
// library's parse (quorDocCreate) and clear + draw of the document parsed once (through the timing
// driver, a child process answering one command per line), resvg-js's parse (new Resvg) and render, and Skia's white fill
// + drawImage + flush. Skia serves a repeated drawImage at the same transform from a raster cache,
// so each of its samples draws at its own sub-pixel offset. Medians are printed with the ratios of
// this library's clear + draw to the others' render times.
'use strict';

const fs = require('fs');
const path = require('path');
const readline = require('readline');
const {spawn} = require('child_process');

function parseArguments(argv) {
  const options = {widths: [512, 2048], budget: 3.0, files: [], font: null, json: null};
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const next = () => argv[++i];
    if (a === '--driver') options.driver = next();
    else if (a === '--modules') options.modules = next();
    else if (a === '--font') options.font = next();
    else if (a === '--widths') options.widths = next().split(',').map(Number);
    else if (a === '--budget') options.budget = Number(next());
    else if (a === '--json') options.json = next();
    else options.files.push(a);
  }
  if (!options.driver || !options.modules || options.files.length === 0) {
    console.error('usage: node compare.js --driver PATH --modules DIR [--font FILE] [--widths 512,2048] ' +
                  '[--budget SECONDS] [--json OUT] FILE...');
    process.exit(2);
  }
  return options;
}

// The timing driver: one request, one answer line.
class Driver {
  constructor(executable, font) {
    const args = font ? ['--font', font] : [];
    this.child = spawn(executable, args, {stdio: ['pipe', 'pipe', 'inherit']});
    this.lines = readline.createInterface({input: this.child.stdout});
    this.waiting = [];
    this.lines.on('line', (line) => {
      const resolve = this.waiting.shift();
      if (resolve) resolve(line);
    });
  }
  ask(command) {
    return new Promise((resolve) => {
      this.waiting.push(resolve);
      this.child.stdin.write(command + '\n');
    });
  }
  async close() {
    this.child.stdin.write('quit\n');
    await new Promise((resolve) => this.child.on('exit', resolve));
  }
}

function nowMicroseconds() {
  return Number(process.hrtime.bigint()) / 1000;
}

function median(values) {
  if (values.length === 0) return NaN;
  const sorted = values.slice().sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// One entry of the table: a single file, or a batch of small files drawn one after the other
// (their times summed per round).
function entryName(entry) {
  return entry.label || path.basename(entry.files[0]);
}

async function measureEntry(entry, width, options, driver, resvgModule, canvasModule) {
  const {Resvg} = resvgModule;
  const {createCanvas, Image} = canvasModule;
  const resvgOptions = {
    fitTo: {mode: 'width', value: width},
    background: 'white',
    font: options.font
      ? {loadSystemFonts: false, fontFiles: [options.font], defaultFontFamily: 'DejaVu Sans'}
      : {loadSystemFonts: false},
  };
  const texts = entry.files.map((file) => fs.readFileSync(file));
  // Skia's picture of each file and a canvas of the size this library draws.
  const skia = texts.map((text) => {
    const image = new Image();
    image.src = text;
    const height = Math.max(1, Math.round(width * image.height / image.width));
    const canvas = createCanvas(width, height);
    return {image, canvas, context: canvas.getContext('2d'), height};
  });
  const ids = [];
  for (const file of entry.files) {
    const answer = await driver.ask('load ' + file);
    if (!answer.startsWith('ok')) throw new Error(`${file}: the library cannot load it (${answer})`);
    ids.push(answer.split(' ')[1]);
  }
  const samples = {parse: [], draw: [], resvgParse: [], resvgRender: [], skia: []};
  const started = nowMicroseconds();
  for (let round = 0; ; round++) {
    let parse = 0, draw = 0, resvgParse = 0, resvgRender = 0, skiaDraw = 0;
    for (let i = 0; i < entry.files.length; i++) {
      parse += Number(await driver.ask('parse ' + ids[i]));
      draw += Number(await driver.ask(`draw ${ids[i]} ${width}`));

      let t0 = nowMicroseconds();
      const resvg = new Resvg(texts[i], resvgOptions);
      let t1 = nowMicroseconds();
      resvg.render();
      let t2 = nowMicroseconds();
      resvgParse += t1 - t0;
      resvgRender += t2 - t1;

      const s = skia[i];
      const offset = ((round * 0.618034) % 1) * 0.9 + 0.05;  // a new sub-pixel offset per round
      t0 = nowMicroseconds();
      s.context.fillStyle = 'white';
      s.context.fillRect(0, 0, width, s.height);
      s.context.drawImage(s.image, offset, offset, width, s.height);
      s.context.getImageData(0, 0, 1, 1);  // flush
      skiaDraw += nowMicroseconds() - t0;
    }
    if (round === 0) continue;  // warm-up: the library's first draw builds the paths; caches
    samples.parse.push(parse);
    samples.draw.push(draw);
    samples.resvgParse.push(resvgParse);
    samples.resvgRender.push(resvgRender);
    samples.skia.push(skiaDraw);
    const elapsed = (nowMicroseconds() - started) / 1e6;
    if (samples.draw.length >= 31 || (samples.draw.length >= 5 && elapsed > options.budget)) break;
  }
  await driver.ask('unload');
  const result = {name: entryName(entry), width, rounds: samples.draw.length};
  for (const key of Object.keys(samples)) result[key] = median(samples[key]);
  result.drawOverResvg = result.draw / result.resvgRender;
  result.drawOverSkia = result.draw / result.skia;
  return result;
}

function milliseconds(us) {
  return (us / 1000).toFixed(us < 10000 ? 2 : 1);
}

function printTable(results) {
  const header = ['file', 'width', 'rounds', 'parse ms', 'clear+draw ms', 'resvg parse ms', 'resvg render ms',
                  'skia ms', 'draw/resvg', 'draw/skia'];
  const rows = results.map((r) => [r.name, String(r.width), String(r.rounds), milliseconds(r.parse),
                                   milliseconds(r.draw), milliseconds(r.resvgParse), milliseconds(r.resvgRender),
                                   milliseconds(r.skia), r.drawOverResvg.toFixed(2), r.drawOverSkia.toFixed(2)]);
  const widths = header.map((h, i) => Math.max(h.length, ...rows.map((row) => row[i].length)));
  const line = (cells) => cells.map((c, i) => (i === 0 ? c.padEnd(widths[i]) : c.padStart(widths[i]))).join('  ');
  console.log(line(header));
  console.log(widths.map((w) => '-'.repeat(w)).join('  '));
  for (const row of rows) console.log(line(row));
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const resvgModule = require(path.join(options.modules, '@resvg/resvg-js'));
  const canvasModule = require(path.join(options.modules, '@napi-rs/canvas'));
  if (options.font) canvasModule.GlobalFonts.registerFromPath(options.font, 'DejaVu Sans');
  // "batch:LABEL:FILE,FILE,..." names a batch of small files; anything else is one file.
  const entries = options.files.map((argument) => {
    if (argument.startsWith('batch:')) {
      const [, label, list] = argument.match(/^batch:([^:]*):(.*)$/);
      return {label, files: list.split(',')};
    }
    return {files: [argument]};
  });
  const driver = new Driver(options.driver, options.font);
  const results = [];
  for (const entry of entries) {
    for (const width of options.widths) {
      const result = await measureEntry(entry, width, options, driver, resvgModule, canvasModule);
      results.push(result);
      process.stderr.write(`  ${result.name} at ${width}: ${milliseconds(result.draw)} ms\n`);
    }
  }
  await driver.close();
  printTable(results);
  if (options.json) fs.writeFileSync(options.json, JSON.stringify(results, null, 1) + '\n');
}

main().catch((error) => {
  console.error(error.message || error);
  process.exit(1);
});
