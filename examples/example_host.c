/* A minimal C host: draws a page in memory, asks for every kind of defect, enlarges the canvas,
 * checking each status and giving every result back with release_block. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "velmora_ocr_core.h"

static const char* kind_name(int32_t kind) {
    switch (kind) {
        case VELMORA_DEFECT_IMPULSE_NOISE:
            return "impulse noise";
        case VELMORA_DEFECT_DARK_REGION:
            return "dark region";
        case VELMORA_DEFECT_BLUR:
            return "blur";
        case VELMORA_DEFECT_BRIGHT_REGION:
            return "bright region";
        default:
            return "unknown";
    }
}

static void paint(unsigned char* rgb, int cols, int top, int left, int bottom, int right,
                  unsigned char v) {
    int r, c;
    for (r = top; r <= bottom; ++r) {
        for (c = left; c <= right; ++c) memset(rgb + ((size_t)r * cols + c) * 3, v, 3);
    }
}

int main(void) {
    enum { ROWS = 300, COLS = 400 };
    unsigned char* page = malloc((size_t)ROWS * COLS * 3);
    unsigned char* grown;
    const unsigned char* corner;
    DefectRecord* records;
    int32_t count = 0, i, status;

    if (page == NULL) return 1;
    /* Soft gray paper with a dark scanner band, a burnt-out patch and two specks. */
    memset(page, 90, (size_t)ROWS * COLS * 3);
    paint(page, COLS, 0, 0, 24, COLS - 1, 5);
    paint(page, COLS, 150, 200, 185, 245, 255);
    paint(page, COLS, 100, 50, 100, 50, 0);
    paint(page, COLS, 220, 320, 220, 320, 250);

    /* The status forms: a C host cannot catch C++ exceptions. */
    status = try_detect_defects(101, page, ROWS, COLS, 3, &records, &count);
    if (status != VELMORA_STATUS_OK) {
        fprintf(stderr, "detect_defects: %s\n", status_message(status));
        free(page);
        return 1;
    }
    printf("page %d x %d: %d defect(s)\n", COLS, ROWS, (int)count);
    for (i = 0; i < count; ++i) {
        printf("  %-13s x=%d y=%d width=%d height=%d\n", kind_name(records[i].kind),
               (int)records[i].x, (int)records[i].y, (int)records[i].width, (int)records[i].height);
    }
    release_block(records); /* the library's own release, never free() */

    status = try_extend(page, COLS, ROWS, COLS + 20, ROWS + 10, 3, 1, &grown);
    if (status != VELMORA_STATUS_OK) {
        fprintf(stderr, "extend: %s\n", status_message(status));
        free(page);
        return 1;
    }
    corner = grown + ((size_t)(ROWS + 9) * (COLS + 20) + COLS + 19) * 3; /* the last pixel */
    printf("extended to %d x %d; new corner pixel = %d,%d,%d\n", COLS + 20, ROWS + 10, corner[0],
           corner[1], corner[2]);
    release_block(grown);

    /* A refused request: a status and its text, nothing printed by the library. */
    status = try_extend(page, COLS, ROWS, COLS - 1, ROWS, 3, 1, &grown);
    printf("shrinking is refused: %s\n", status_message(status));
    free(page);
    return 0;
}
