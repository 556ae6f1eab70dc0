/* A host built against the installed package: finds a dark block and enlarges a tiny image. */
#include <stdio.h>
#include <string.h>

#include <velmora_ocr_core.h>

int main(void) {
    enum { ROWS = 60, COLS = 60 };
    static unsigned char page[ROWS * COLS];
    DefectRecord* records = NULL;
    int32_t count = -1;
    unsigned char* grown = NULL;
    const unsigned char pixel[3] = {1, 2, 3};
    int32_t status;

    memset(page, 120, sizeof page);
    /* Each row starts at r * COLS, so only columns 0..19 of the first 20 rows turn dark and the
       rest stays at 120. */
    for (int r = 0; r < 20; ++r) memset(page + r * COLS, 0, 20); /* one dark 20 x 20 block */
    status = try_detect_defects(VELMORA_DEFECT_DARK_REGION, page, ROWS, COLS, 1, &records, &count);
    /* The order matters: records starts as NULL, so status and count must pass before records[0]
       is read. */
    if (status != VELMORA_STATUS_OK || count != 1 ||
        records[0].kind != VELMORA_DEFECT_DARK_REGION || records[0].width != 20) {
        fprintf(stderr, "detect: status %d (%s), %d records\n", (int)status, status_message(status),
                (int)count);
        return 1;
    }
    release_block(records);

    status = try_extend(pixel, 1, 1, 2, 1, 3, 1, &grown);
    /* One 3-byte pixel grows to two columns with white fill: byte 0 is still the source's 1, and
       byte 3 opens the added pixel, so it must be 255. */
    if (status != VELMORA_STATUS_OK || grown[0] != 1 || grown[3] != 255) {
        fprintf(stderr, "extend: status %d (%s)\n", (int)status, status_message(status));
        return 1;
    }
    release_block(grown);
    printf("consumer of velmora_ocr_core %d.%d.%d: ok\n", VELMORA_OCR_CORE_VERSION_MAJOR,
           VELMORA_OCR_CORE_VERSION_MINOR, VELMORA_OCR_CORE_VERSION_PATCH);
    return 0;
}
