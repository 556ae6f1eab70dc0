// The capture page's advice without a browser: where rectangles lie in words, and the reasons
// made from an analysis (one per kind, blur first, the rectangles kept in the library's order).
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { reasonsFor, where } from '../advice.js';

const W = 400;
const H = 300;
const rect = (x, y, width, height) => ({ x, y, width, height });

test('where rectangles lie, in words', () => {
    const cases = [
        [[rect(0, 0, 20, 280)], 'along the left edge'],
        [[rect(380, 10, 19, 280)], 'along the right edge'],
        [[rect(0, 0, 390, 20)], 'along the top edge'],
        [[rect(10, 280, 380, 19)], 'along the bottom edge'],
        [[rect(0, 0, 390, 290)], 'over most of the picture'],
        [[rect(5, 5, 2, 2), rect(390, 290, 2, 2)], 'across the picture'],
        [[rect(10, 10, 40, 40)], 'at the top left'],
        [[rect(180, 10, 40, 40)], 'at the top'],
        [[rect(340, 10, 40, 40)], 'at the top right'],
        [[rect(10, 130, 40, 40)], 'on the left'],
        [[rect(180, 130, 40, 40)], 'in the middle'],
        [[rect(340, 130, 40, 40)], 'on the right'],
        [[rect(10, 250, 40, 40)], 'at the bottom left'],
        [[rect(180, 250, 40, 40)], 'at the bottom'],
        [[rect(340, 250, 40, 40)], 'at the bottom right'],
        // A band in the middle of the page is not against an edge.
        [[rect(180, 0, 20, 300)], 'in the middle'],
        // Two specks near the same corner: the box they share.
        [[rect(350, 260, 2, 2), rect(380, 280, 2, 2)], 'at the bottom right'],
        [[], 'on the picture'],
    ];
    for (const [rects, words] of cases) assert.equal(where(rects, W, H), words, JSON.stringify(rects));
    assert.equal(where([rect(0, 0, 0, 0)], 0, 0), 'on the picture');
});

test('one reason per kind found, blur first, with its rectangles in order', () => {
    const defects = [
        { kind: 'impulse_noise', code: 1, ...rect(65, 25, 2, 2) },
        { kind: 'impulse_noise', code: 1, ...rect(300, 200, 2, 2) },
        { kind: 'dark_region', code: 2, ...rect(0, 0, 20, 280) },
        { kind: 'blur', code: 3, ...rect(0, 0, 400, 300) },
    ];
    const scores = { blur_variance: 7.94, impulse_count: 2 };
    const settings = { blur_threshold: 150 };
    const reasons = reasonsFor({ defects, scores, settings, width: W, height: H });
    assert.deepEqual(reasons.map((r) => r.key), ['blur', 'dark_region', 'impulse_noise']);
    assert.deepEqual(reasons[2].rects, [rect(65, 25, 2, 2), rect(300, 200, 2, 2)]);
    assert.match(reasons[0].sentence, /^The picture looks out of focus \(blur variance 7\.9, 150 is needed\)\./);
    // 21 x 281 of 400 x 300 pixels: 5 %.
    assert.match(reasons[1].sentence, /^A dark area along the left edge \(5 % of the picture\):/);
    assert.match(reasons[2].sentence, /^2 specks of noise across the picture:/);

    const one = reasonsFor({ defects: [defects[0]], scores, settings, width: W, height: H });
    assert.match(one[0].sentence, /^1 speck of noise at the top left:/);
    assert.deepEqual(reasonsFor({ defects: [], scores, settings, width: W, height: H }), []);
    // A blur variance far above ten is shown whole; a bright area over everything says so.
    const bright = reasonsFor({
        defects: [{ kind: 'bright_region', code: 4, ...rect(0, 0, 399, 299) }, { kind: 'blur', code: 3, ...rect(0, 0, 400, 300) }],
        scores: { blur_variance: 96.4 }, settings, width: W, height: H,
    });
    assert.match(bright[0].sentence, /\(blur variance 96, 150 is needed\)/);
    assert.match(bright[1].sentence, /^A washed-out area over most of the picture \(all of the picture\):/);
});
