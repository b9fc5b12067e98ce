// Writes a random polygon: `points` corners drawn uniformly over a 512 x 512 viewBox from a fixed
// seed, joined in order and filled (non-zero rule), so that its edges cross each other about
// points^2 / 10 times: the crossing-heavy fill of the comparison.
'use strict';
const fs = require('fs');

// mulberry32: a small generator whose sequence is the same on every machine.
function generator(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6D2B79F5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function randomPolygon(points, seed) {
  const next = generator(seed);
  const coordinates = [];
  for (let i = 0; i < points; i++) {
    coordinates.push(`${(next() * 512).toFixed(2)},${(next() * 512).toFixed(2)}`);
  }
  return `<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 512 512">\n` +
         `<polygon fill="#2a6fb0" points="${coordinates.join(' ')}"/>\n</svg>\n`;
}

if (require.main === module) {
  const target = process.argv[2];
  const points = Number(process.argv[3]);
  if (!target || !(points >= 3)) {
    console.error('usage: node make_random_polygon.js OUTPUT.svg POINTS');
    process.exit(2);
  }
  fs.writeFileSync(target, randomPolygon(points, 25));
}

module.exports = {randomPolygon};
