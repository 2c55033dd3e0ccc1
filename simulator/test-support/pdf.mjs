// Where a PDF draws its pictures: for each page, the box of every image
// painted on it, in points from the page's lower left corner, read from the
// page's drawing operators. Tests use it to check where signatures landed.
import { inflateSync } from 'node:zlib';
import { PDFArray, PDFDocument, PDFName, PDFRawStream } from 'pdf-lib';

function streamText(stream) {
  const filter = stream.dict.get(PDFName.of('Filter'));
  const raw = Buffer.from(stream.contents);
  return (filter?.toString() === '/FlateDecode' ? inflateSync(raw) : raw).toString('latin1');
}

export async function imagePlacements(bytes) {
  const pdf = await PDFDocument.load(bytes);
  return pdf.getPages().map((page) => {
    const contents = page.node.get(PDFName.of('Contents'));
    const refs = contents instanceof PDFArray ? contents.asArray() : [contents];
    const text = refs
      .map((ref) => pdf.context.lookup(ref))
      .filter((stream) => stream instanceof PDFRawStream)
      .map(streamText)
      .join('\n');
    const { width, height } = page.getSize();
    return { width, height, boxes: paintedImages(text) };
  });
}

const times = ([a, b, c, d, e, f], [A, B, C, D, E, F]) => [
  a * A + b * C,
  a * B + b * D,
  c * A + d * C,
  c * B + d * D,
  e * A + f * C + E,
  e * B + f * D + F,
];

/** Follows q / Q / cm to the matrix in force at each "Do"; an image fills the unit square under it. */
function paintedImages(text) {
  const stack = [];
  let matrix = [1, 0, 0, 1, 0, 0];
  const operands = [];
  const boxes = [];
  for (const token of text.split(/\s+/)) {
    if (token === 'q') stack.push(matrix);
    else if (token === 'Q') matrix = stack.pop() ?? [1, 0, 0, 1, 0, 0];
    else if (token === 'cm') matrix = times(operands.slice(-6).map(Number), matrix);
    else if (token === 'Do') boxes.push({ x: matrix[4], y: matrix[5], width: matrix[0], height: matrix[3] });
    if (/^[-\d.]+$/.test(token)) operands.push(token);
    else if (token !== '' && !token.startsWith('/')) operands.length = 0;
  }
  return boxes;
}
