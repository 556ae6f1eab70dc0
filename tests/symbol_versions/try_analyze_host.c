/* A host that needs try_analyze, which the second release added. */
#include <stdio.h>

#include "velmora_ocr_core.h"

int main(void) {
    unsigned char page[16] = {0};
    VelmoraSettings settings;
    VelmoraScores scores;
    DefectRecord* records = NULL;
    int32_t count = 0;
    int32_t status;
    velmora_default_settings(&settings);
    /* The size member must hold this host's own sizeof before the call. */
    scores.size = sizeof scores;
    /* The mode is one past VELMORA_MODE_ALL_ABOVE, and 4 x 4 pixels of one byte match the 16 bytes
       of page. */
    status = try_analyze(VELMORA_MODE_ALL_ABOVE + 1, page, 4, 4, 1, &settings, &records, &count,
                         &scores);
    printf("try_analyze: %s, %d records\n", status_message(status), (int)count);
    release_block(records);
    return status == VELMORA_STATUS_OK ? 0 : 1;
}
