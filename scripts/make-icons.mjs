// Draws Tesela's icon set (a 2×2 mosaic of tiles) as SVG and PNG, with no image library.
// Run: node scripts/make-icons.mjs  (writes apps/web/public/favicon.svg and apps/web/public/icons/*)
import { mkdirSync, writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';

const out = new URL('../apps/web/public/', import.meta.url);
const BG = '#1f2a44';
const TILES = ['#4f8df7', '#f5b43c', '#34c38f', '#f1f3f8'];

// Geometry on a 512 unit canvas. `inset` shrinks the mosaic into the maskable safe zone.
function shapes({ inset, fullBleed }) {
  const list = [{ x: 0, y: 0, w: 512, h: 512, r: fullBleed ? 0 : 112, color: BG }];
  const area = 512 - 2 * inset;
  const pad = area * 0.2;
  const gap = area * 0.06;
  const tile = (area - 2 * pad - gap) / 2;
  TILES.forEach((color, i) => {
    const x = inset + pad + (i % 2) * (tile + gap);
    const y = inset + pad + Math.floor(i / 2) * (tile + gap);
    list.push({ x, y, w: tile, h: tile, r: tile * 0.22, color });
  });
  return list;
}

function svg(list) {
  const rects = list
    .map((s) => `<rect x="${+s.x.toFixed(2)}" y="${+s.y.toFixed(2)}" width="${+s.w.toFixed(2)}" height="${+s.h.toFixed(2)}" rx="${+s.r.toFixed(2)}" fill="${s.color}"/>`)
    .join('');
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512"><title>Tesela</title>${rects}</svg>\n`;
}

function inside(s, x, y) {
  if (x < s.x || y < s.y || x > s.x + s.w || y > s.y + s.h) return false;
  const cx = Math.min(Math.max(x, s.x + s.r), s.x + s.w - s.r);
  const cy = Math.min(Math.max(y, s.y + s.r), s.y + s.h - s.r);
  return (x - cx) ** 2 + (y - cy) ** 2 <= s.r ** 2;
}

const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));

function crc32(buf) {
  let c = ~0;
  for (const b of buf) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}

function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

function png(list, size) {
  const S = 4; // 4×4 samples per pixel for smooth edges
  const raw = Buffer.alloc(size * (size * 4 + 1));
  for (let py = 0; py < size; py++) {
    raw[py * (size * 4 + 1)] = 0;
    for (let px = 0; px < size; px++) {
      let r = 0, g = 0, b = 0, a = 0;
      for (let sy = 0; sy < S; sy++)
        for (let sx = 0; sx < S; sx++) {
          const x = ((px + (sx + 0.5) / S) * 512) / size;
          const y = ((py + (sy + 0.5) / S) * 512) / size;
          for (let i = list.length - 1; i >= 0; i--) {
            if (inside(list[i], x, y)) {
              const [cr, cg, cb] = rgb(list[i].color);
              r += cr; g += cg; b += cb; a += 255;
              break;
            }
          }
        }
      const n = S * S;
      const o = py * (size * 4 + 1) + 1 + px * 4;
      const cover = a / 255;
      raw[o] = cover ? Math.round(r / cover) : 0;
      raw[o + 1] = cover ? Math.round(g / cover) : 0;
      raw[o + 2] = cover ? Math.round(b / cover) : 0;
      raw[o + 3] = Math.round(a / n);
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 6, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const normal = shapes({ inset: 0, fullBleed: false });
const maskable = shapes({ inset: 56, fullBleed: true });
mkdirSync(new URL('icons/', out), { recursive: true });
writeFileSync(new URL('favicon.svg', out), svg(normal));
writeFileSync(new URL('icons/icon.svg', out), svg(normal));
writeFileSync(new URL('icons/icon-192.png', out), png(normal, 192));
writeFileSync(new URL('icons/icon-512.png', out), png(normal, 512));
writeFileSync(new URL('icons/icon-maskable-512.png', out), png(maskable, 512));
writeFileSync(new URL('icons/apple-touch-icon.png', out), png(shapes({ inset: 0, fullBleed: true }), 180));
