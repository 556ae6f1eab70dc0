// The banner's words for the library's verdict without a browser: ready, the actions for each
// reason (each once), the reasons with the library's sentences and the findings that locate them.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import { ACTIONS, FINDING_OF, actionsFor, measuresLine, verdictBanner, verdictReasons } from '../verdict.js';

const header = readFileSync(new URL('../../include/velmora_ocr_core.h', import.meta.url), 'utf8');
const headerKeys = (prefix) => [...header.matchAll(new RegExp(`#define ${prefix}(\\w+) (\\d+)`, 'g'))]
    .map((m) => m[1].toLowerCase());

test('every reason of the header has an action, every finding kind is the header\'s', () => {
    assert.deepEqual(Object.keys(ACTIONS), headerKeys('VELMORA_REASON_').filter((k) => k !== 'count'));
    const kinds = headerKeys('VELMORA_DEFECT_');
    for (const [reason, kind] of Object.entries(FINDING_OF)) {
        assert.ok(Object.hasOwn(ACTIONS, reason), reason);
        assert.ok(kinds.includes(kind), kind);
    }
});

test('the banner follows the verdict', () => {
    const cases = [
        [{ ready: true, reasons: [], without_text: false }, 'file', 'Ready to upload'],
        [{ ready: true, reasons: [], without_text: false }, 'camera', 'Ready to capture'],
        [{ ready: true, reasons: [], without_text: true }, 'file', 'Ready to upload (no text found on the page)'],
        [{ ready: false, reasons: ['skewed'] }, 'camera', 'Retake the picture: hold the phone parallel to the page'],
        [{ ready: false, reasons: ['text_too_small', 'glare'] }, 'file', 'Take the picture again: move closer, avoid the glare'],
        // Three reasons that all want more light say so once.
        [{ ready: false, reasons: ['noisy', 'dark', 'faint'] }, 'camera', 'Retake the picture: more light'],
        // A reason a newer library adds is said by its key.
        [{ ready: false, reasons: ['new_reason'] }, 'file', 'Take the picture again: new reason'],
    ];
    for (const [verdict, source, text] of cases) assert.equal(verdictBanner(verdict, source), text, JSON.stringify(verdict));
    assert.deepEqual(actionsFor([]), []);
});

test('the measures line names the faint text only where there is some', () => {
    const measures = { text_height_px: 14.04, skew_degrees: -1.26, contrast: 190.4, text_components: 210,
                       tile_contrast_low: 0, faint_text_share: 0 };
    const cases = [
        [{ without_text: true, measures }, 'No text found on the page'],
        [{ without_text: false, measures }, 'Text 14.0 px high, tilted 1.3°, contrast 190 (210 characters)'],
        [{ without_text: false, measures: { ...measures, tile_contrast_low: 21.6, faint_text_share: 0.135 } },
            'Text 14.0 px high, tilted 1.3°, contrast 190, 14 % of the text faint, down to contrast 22 (210 characters)'],
    ];
    for (const [verdict, text] of cases) assert.equal(measuresLine(verdict), text);
});

test('reasons carry the library\'s sentences and the findings that locate them', () => {
    const verdict = {
        ready: false,
        reasons: ['skewed', 'glare', 'text_cutoff'],
        advice: ['page tilted 6°: straighten it', 'glare over 9.4 % of the page: avoid direct light', 'text touches the right edge'],
        findings: [
            { kind: 'glare', code: 5, x: 172, y: 240, width: 215, height: 219 },
            { kind: 'text_cutoff', code: 7, x: 540, y: 0, width: 19, height: 699 },
            { kind: 'shadow', code: 6, x: 0, y: 0, width: 50, height: 50 },
        ],
    };
    assert.deepEqual(verdictReasons(verdict), [
        { key: 'skewed', sentence: 'page tilted 6°: straighten it', rects: [] },
        { key: 'glare', sentence: 'glare over 9.4 % of the page: avoid direct light', rects: [{ x: 172, y: 240, width: 215, height: 219 }] },
        { key: 'text_cutoff', sentence: 'text touches the right edge', rects: [{ x: 540, y: 0, width: 19, height: 699 }] },
    ]);
});
