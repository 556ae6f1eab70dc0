/* The bytes in use on the WebAssembly heap, for the package's tests to check that every call
 * gives back all it allocated; and a build-time check of the struct layouts that core.js reads
 * and writes by offset. */
#include <malloc.h>
#include <stddef.h>

#include "velmora_ocr_core.h"

/* Each check declares an array type whose size is 1 when the layout matches and -1 when it
   doesn't; a negative size stops the build, and nothing is left at run time. The typedef's name
   carries the struct, the field and the expected offset, so the error tells which one moved. When
   a struct changes, the numbers here and the offsets in core.js have to change together. The one
   function reports the allocator's current total, so a test reads it before and after a call and
   compares. */
#define VELMORA_AT(type, field, offset) \
    typedef char velmora_##type##_##field##_at_##offset[(offsetof(type, field) == offset) ? 1 : -1]

VELMORA_AT(VelmoraSettings, blur_threshold, 4);
VELMORA_AT(VelmoraSettings, impulse_low, 8);
VELMORA_AT(VelmoraSettings, impulse_high, 12);
VELMORA_AT(VelmoraSettings, dark_threshold, 16);
VELMORA_AT(VelmoraSettings, dark_block, 20);
VELMORA_AT(VelmoraSettings, bright_threshold, 24);
VELMORA_AT(VelmoraSettings, bright_block, 28);
VELMORA_AT(VelmoraScores, blur_variance, 4);
VELMORA_AT(VelmoraScores, impulse_count, 8);
VELMORA_AT(VelmoraScores, dark_blocks, 12);
VELMORA_AT(VelmoraScores, bright_blocks, 16);
/* From 24 to 32, and from 32 to the size of 40, each of these two has eight bytes, against four
   for the checked fields before bright_blocks. */
VELMORA_AT(VelmoraScores, dark_pixels, 24);
VELMORA_AT(VelmoraScores, bright_pixels, 32);
/* The offsets between 4 and 48 are not listed; a four-byte field added there would move
   min_margin_px to 52 and stop the build here. */
VELMORA_AT(VelmoraAssessSettings, min_text_height_px, 4);
VELMORA_AT(VelmoraAssessSettings, min_margin_px, 48);
VELMORA_AT(VelmoraAssessSettings, max_dark_border_fraction, 52);
VELMORA_AT(VelmoraAssessSettings, max_skew_spread_degrees, 56);
VELMORA_AT(VelmoraAssessSettings, engine, 60);
VELMORA_AT(VelmoraAssessSettings, min_expected_accuracy, 64);
VELMORA_AT(VelmoraAssessment, ready, 4);
VELMORA_AT(VelmoraAssessment, score, 8);
VELMORA_AT(VelmoraAssessment, reasons, 12);
VELMORA_AT(VelmoraAssessment, text_components, 16);
VELMORA_AT(VelmoraAssessment, text_height_px, 20);
VELMORA_AT(VelmoraAssessment, contrast_to_noise, 52);
VELMORA_AT(VelmoraAssessment, margin_left, 56);
VELMORA_AT(VelmoraAssessment, margin_bottom, 68);
VELMORA_AT(VelmoraAssessment, text_cutoff_edges, 72);
VELMORA_AT(VelmoraAssessment, document_cutoff_edges, 76);
VELMORA_AT(VelmoraAssessment, lighting_spread, 80);
VELMORA_AT(VelmoraAssessment, dark_fraction, 92);
VELMORA_AT(VelmoraAssessment, dark_border_left, 96);
VELMORA_AT(VelmoraAssessment, dark_border_bottom, 108);
VELMORA_AT(VelmoraAssessment, skew_top_degrees, 112);
VELMORA_AT(VelmoraAssessment, skew_spread_degrees, 128);
VELMORA_AT(VelmoraAssessment, binarized_noise, 140);
VELMORA_AT(VelmoraAssessment, merged_ink_fraction, 144);
VELMORA_AT(VelmoraAssessment, tile_contrast_low, 148);
VELMORA_AT(VelmoraAssessment, faint_text_share, 156);
/* A field appended at the end leaves the offsets above as they are and shows up in the size:
   min_expected_accuracy at 64 plus its 4 bytes gives 68. */
typedef char velmora_assess_settings_size[(sizeof(VelmoraAssessSettings) == 68) ? 1 : -1];
typedef char velmora_assessment_size[(sizeof(VelmoraAssessment) == 160) ? 1 : -1];
typedef char velmora_settings_size[(sizeof(VelmoraSettings) == 32) ? 1 : -1];
typedef char velmora_scores_size[(sizeof(VelmoraScores) == 40) ? 1 : -1];

/* Emscripten exports a function marked used, so JavaScript can call it although no C code does. */
__attribute__((used)) size_t velmora_heap_in_use(void) { return mallinfo().uordblks; }
