// Writes a millimetre grid: a 1200 x 800 mm sheet with a thin line every millimetre, a thicker one
// every 5 mm and a bold one every 10 mm, each line its own element (about 2,000 thin strokes).
'use strict';
const fs = require('fs');

function grid(widthMm, heightMm) {
  const out = [];
  out.push(`<svg xmlns="http://www.w3.org/2000/svg" width="${widthMm}mm" height="${heightMm}mm" ` +
           `viewBox="0 0 ${widthMm} ${heightMm}">`);
  out.push(`<rect width="${widthMm}" height="${heightMm}" fill="#fffdf5"/>`);
  const styles = [
    {every: 1, stroke: '#f3b8a8', width: 0.08},
    {every: 5, stroke: '#e98d78', width: 0.16},
    {every: 10, stroke: '#d85a40', width: 0.3},
  ];
  for (const style of styles) {
    out.push(`<g stroke="${style.stroke}" stroke-width="${style.width}" fill="none">`);
    for (let x = 0; x <= widthMm; x += style.every) {
      if (style.every < 10 && x % (style.every * (style.every === 1 ? 5 : 2)) === 0) continue;
      out.push(`<path d="M${x} 0V${heightMm}"/>`);
    }
    for (let y = 0; y <= heightMm; y += style.every) {
      if (style.every < 10 && y % (style.every * (style.every === 1 ? 5 : 2)) === 0) continue;
      out.push(`<path d="M0 ${y}H${widthMm}"/>`);
    }
    out.push('</g>');
  }
  out.push('</svg>');
  return out.join('\n') + '\n';
}

if (require.main === module) {
  const target = process.argv[2];
  if (!target) {
    console.error('usage: node make_grid.js OUTPUT.svg');
    process.exit(2);
  }
  fs.writeFileSync(target, grid(1200, 800));
}

module.exports = {grid};
