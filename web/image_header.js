// Reads a picture's format and size from its first bytes, so that a picture too large for the
// page is refused before it is decoded. Knows PNG, JPEG, GIF, BMP and WebP; anything else gives
// null and is left to the browser's decoder.

const u16be = (b, i) => (b[i] << 8) | b[i + 1];
const u16le = (b, i) => b[i] | (b[i + 1] << 8);
const u24le = (b, i) => b[i] | (b[i + 1] << 8) | (b[i + 2] << 16);
const u32be = (b, i) => ((b[i] << 24) | (b[i + 1] << 16) | (b[i + 2] << 8) | b[i + 3]) >>> 0;
const i32le = (b, i) => b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (b[i + 3] << 24);
const ascii = (b, i, n) => String.fromCharCode(...b.subarray(i, i + n));

function jpegSize(b) {
    // Walks the marker segments to the first start-of-frame; its lines and samples per line.
    let i = 2;
    while (i + 9 < b.length) {
        if (b[i] !== 0xff) return null;
        const marker = b[i + 1];
        if (marker === 0xff) { i += 1; continue; }
        if (marker === 0xd8 || (marker >= 0xd0 && marker <= 0xd7) || marker === 0x01) { i += 2; continue; }
        const length = u16be(b, i + 2);
        const isFrame = marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
        if (isFrame) return { width: u16be(b, i + 7), height: u16be(b, i + 5) };
        if (length < 2) return null;
        i += 2 + length;
    }
    return null;
}

function webpSize(b) {
    const chunk = ascii(b, 12, 4);
    if (chunk === 'VP8 ' && b.length >= 30) return { width: u16le(b, 26) & 0x3fff, height: u16le(b, 28) & 0x3fff };
    if (chunk === 'VP8L' && b.length >= 25) {
        return {
            width: 1 + (b[21] | ((b[22] & 0x3f) << 8)),
            height: 1 + ((b[22] >> 6) | (b[23] << 2) | ((b[24] & 0x0f) << 10)),
        };
    }
    if (chunk === 'VP8X' && b.length >= 30) return { width: 1 + u24le(b, 24), height: 1 + u24le(b, 27) };
    return null;
}

/**
 * The format and size of the picture whose first bytes are `bytes` (64 kB are plenty for every
 * format here): {format, width, height}, {format, width: null, height: null} when the format is
 * known but its header is cut short or damaged, or null for a format this reader does not know.
 */
export function imageHeader(bytes) {
    const b = bytes;
    const known = (format, size) => ({ format, width: size ? size.width : null, height: size ? size.height : null });
    if (b.length >= 8 && u32be(b, 0) === 0x89504e47 && u32be(b, 4) === 0x0d0a1a0a) {
        const ok = b.length >= 24 && ascii(b, 12, 4) === 'IHDR';
        return known('png', ok ? { width: u32be(b, 16), height: u32be(b, 20) } : null);
    }
    if (b.length >= 3 && b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff) return known('jpeg', jpegSize(b));
    if (b.length >= 6 && (ascii(b, 0, 6) === 'GIF87a' || ascii(b, 0, 6) === 'GIF89a')) {
        return known('gif', b.length >= 10 ? { width: u16le(b, 6), height: u16le(b, 8) } : null);
    }
    if (b.length >= 2 && b[0] === 0x42 && b[1] === 0x4d) {
        return known('bmp', b.length >= 26 ? { width: Math.abs(i32le(b, 18)), height: Math.abs(i32le(b, 22)) } : null);
    }
    if (b.length >= 16 && ascii(b, 0, 4) === 'RIFF' && ascii(b, 8, 4) === 'WEBP') return known('webp', webpSize(b));
    return null;
}

// Formats a browser cannot decode but that people pick for pages: what the page says of them,
// after the file's name. Told by their first bytes, whatever the name or type says.
const UNREADABLE = [
    {
        test: (b) => b.length >= 4 && ((b[0] === 0x49 && b[1] === 0x49 && b[2] === 0x2a && b[3] === 0)
            || (b[0] === 0x4d && b[1] === 0x4d && b[2] === 0 && b[3] === 0x2a)),
        text: 'is a TIFF file, which browsers cannot decode, so this page cannot check it. ' +
            'Save it as PNG or JPEG (each page as its own picture), or check it with the ' +
            'velmora-ocr tool, which reads TIFF with all its pages.',
    },
    {
        test: (b) => b.length >= 5 && ascii(b, 0, 5) === '%PDF-',
        text: 'is a PDF document, not a picture: this page checks one picture at a time and ' +
            'cannot open PDF pages. Export the page as a PNG or JPEG picture (300 dpi for a scan), ' +
            'or check the PDF with the velmora-ocr tool, which reads every page of it.',
    },
    {
        test: (b) => b.length >= 12 && ascii(b, 4, 4) === 'ftyp' &&
            ['heic', 'heix', 'heim', 'heis', 'hevc', 'hevx'].includes(ascii(b, 8, 4)),
        text: 'is a HEIC/HEIF photo, which this browser cannot decode. Set the camera to save ' +
            'JPEG ("Most compatible"), or convert the photo to JPEG, and try again.',
    },
];

/**
 * What the page tells the user about a file whose first bytes are `bytes` when it is of a
 * format browsers cannot decode (TIFF, PDF, HEIC/HEIF): why it cannot be checked and what to do
 * instead, as a sentence to follow the file's name; null for any other file.
 */
export function unreadableFormat(bytes) {
    const known = UNREADABLE.find(({ test }) => test(bytes));
    return known ? known.text : null;
}
