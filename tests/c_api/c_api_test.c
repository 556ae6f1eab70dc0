/* The public header from C99: both functions called through the shared library. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "velmora_ocr_core.h"

/* Exercises the library from plain C in a single main, without a test framework: a failed check is
   printed and counted, the run goes on, and the count decides the exit code. One flat page serves
   the detection, analysis and readiness calls, and a 2 by 2 image the enlargement calls. Blocks
   the library returns go to release_block, while the page comes from malloc and is freed at the
   end. Settings, scores and assessments carry a size member that is filled before they are passed
   in. */
static int failures = 0;
/* The do-while wrapper makes the macro one statement, so it can be the body of an unbraced loop.
   The condition is evaluated once, which matters because many conditions are calls that allocate a
   block. */
#define CHECK(cond)                                                                  \
    do {                                                                             \
        if (!(cond)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                              \
        }                                                                            \
    } while (0)

int main(void) {
    enum { ROWS = 480, COLS = 640 };
    unsigned char* page = malloc((size_t)ROWS * COLS * 3);
    int32_t count = -1;
    DefectRecord* records;
    unsigned char tiny[2 * 2 * 3];
    unsigned char* grown;
    int i;

    memset(page, 10, (size_t)ROWS * COLS * 3); /* dim and flat: blurred */
    records = detect_defects(VELMORA_DEFECT_BLUR, page, ROWS, COLS, 3, &count);
    CHECK(records != NULL);
    CHECK(count == 1);
    /* CHECK does not stop the run, so the record is read only when the count says it exists. */
    if (count == 1) {
        CHECK(records[0].x == 0 && records[0].y == 0);
        CHECK(records[0].width == COLS && records[0].height == ROWS);
        CHECK(records[0].kind == VELMORA_DEFECT_BLUR);
    }
    release_block(records);

    /* Mode 0 finds nothing, yet the block is still non-null and has to be released like one with
       records. */
    records = detect_defects(0, page, ROWS, COLS, 3, &count);
    CHECK(records != NULL && count == 0);
    release_block(records);

    /* The bytes run from 1 to 12, so row 0 is 1 to 6 and row 1 is 7 to 12; a misplaced byte cannot
       match by chance. */
    for (i = 0; i < (int)sizeof tiny; ++i) tiny[i] = (unsigned char)(i + 1);
    grown = extend(tiny, 2, 2, 3, 2, 3, 1); /* one white column on the right */
    CHECK(grown != NULL);
    if (grown != NULL) {
        CHECK(memcmp(grown, tiny, 6) == 0);         /* row 0, columns 0 and 1 */
        CHECK(grown[6] == 255 && grown[8] == 255);  /* row 0, column 2 */
        /* A row grows from 2 * 3 = 6 bytes to 3 * 3 = 9, so the second row moves from offset 6 to
           offset 9. */
        CHECK(memcmp(grown + 9, tiny + 6, 6) == 0); /* row 1 */
    }
    release_block(grown);
    release_block(NULL);

    /* The status-returning forms: results on success, untouched out-pointers on failure. */
    {
        /* The page is still allocated, so no new block can have its address; a pointer equal to it
           was therefore not replaced. */
        DefectRecord* sentinel_records = (DefectRecord*)page;
        unsigned char* sentinel_pixels = page;
        DefectRecord* got = sentinel_records;
        unsigned char* out = sentinel_pixels;
        int32_t n = -7;
        CHECK(try_detect_defects(3, page, ROWS, COLS, 3, &got, &n) == VELMORA_STATUS_OK);
        CHECK(n == 1 && got != sentinel_records && got[0].kind == VELMORA_DEFECT_BLUR);
        release_block(got);
        got = sentinel_records;
        n = -7;
        CHECK(try_detect_defects(101, page, ROWS, COLS, 2, &got, &n) ==
              VELMORA_STATUS_INVALID_ARGUMENT);
        CHECK(got == sentinel_records && n == -7);
        /* One column is fewer than the two given, so the enlargement is refused. */
        CHECK(try_extend(tiny, 2, 2, 1, 2, 3, 0, &out) == VELMORA_STATUS_INVALID_ARGUMENT);
        CHECK(out == sentinel_pixels);
        CHECK(try_extend(tiny, 2, 2, 2, 3, 3, 0, &out) == VELMORA_STATUS_OK);
        /* The kept rows fill 2 * 2 * 3 = 12 bytes, so the added black row is bytes 12 to 17 and
           its first and last byte are checked. */
        CHECK(out != sentinel_pixels && out[12] == 0 && out[17] == 0);
        release_block(out);
        for (i = -1; i <= 4; ++i) CHECK(status_message(i) != NULL && status_message(i)[0] != 0);
    }

    /* The analysis: settings filled by the library, scores of the caller's size. */
    {
        VelmoraSettings settings;
        VelmoraScores scores;
        DefectRecord* got = NULL;
        int32_t n = -7;
        velmora_default_settings(&settings);
        CHECK(settings.size == sizeof settings && settings.blur_threshold == 150.0f);
        scores.size = sizeof scores;
        CHECK(try_analyze(101, page, ROWS, COLS, 3, &settings, &got, &n, &scores) ==
              VELMORA_STATUS_OK);
        CHECK(n >= 1 && scores.impulse_count >= 0 && scores.dark_pixels >= 0);
        /* NaN compares unequal to itself, so this comparison fails for NaN alone. */
        CHECK(scores.blur_variance == scores.blur_variance); /* blur ran: not NaN */
        release_block(got);
        settings.dark_block = 0;
        got = NULL;
        CHECK(try_analyze(101, page, ROWS, COLS, 3, &settings, &got, &n, &scores) ==
              VELMORA_STATUS_INVALID_ARGUMENT);
        CHECK(got == NULL);
        /* The refused field by number, name and the values it takes. */
        {
            const char* name = NULL;
            const char* accepted = NULL;
            /* The settings still hold the zero dark_block that try_analyze has just refused. */
            CHECK(velmora_check_settings(&settings, &name, &accepted) == VELMORA_SETTING_DARK_BLOCK);
            CHECK(name != NULL && strcmp(name, "dark_block") == 0);
            CHECK(accepted != NULL && strcmp(accepted, "1 or more") == 0);
            settings.dark_block = 20;
            /* With the field repaired, the name set by the previous call must be reset to null.
               Passing NULL for the last argument leaves out the accepted values. */
            CHECK(velmora_check_settings(&settings, &name, NULL) == VELMORA_SETTING_NONE);
            CHECK(name == NULL);
        }
    }

    /* The readiness check: the verdict alone in 16 bytes, then every measure, findings not
     * wanted; reasons as keys and sentences. */
    {
        VelmoraAssessSettings settings;
        VelmoraAssessment verdict, full;
        char sentence[128];
        int32_t length;
        velmora_default_assess_settings(&settings);
        CHECK(settings.size == sizeof settings && settings.min_text_height_px > 0.0f);
        verdict.size = VELMORA_ASSESSMENT_SIZE_VERDICT;
        /* This field lies beyond the 16 bytes announced in size, so the marker must survive the
           call. */
        verdict.text_components = -7;
        CHECK(try_assess(page, ROWS, COLS, 3, &settings, &verdict, NULL, NULL) ==
              VELMORA_STATUS_OK);
        CHECK((verdict.ready == 0 || verdict.ready == 1) && verdict.score >= 0.0f &&
              verdict.score <= 1.0f && verdict.text_components == -7);
        full.size = sizeof full;
        /* NULL settings must act like the defaults filled in above, which is why both verdicts can
           be compared below. */
        CHECK(try_assess(page, ROWS, COLS, 3, NULL, &full, NULL, NULL) == VELMORA_STATUS_OK);
        CHECK(full.ready == verdict.ready && full.reasons == verdict.reasons);
        CHECK(full.paper_level >= full.ink_level && full.noise_sigma >= 0.0f);
        settings.max_glare_fraction = 2.0f;
        CHECK(try_assess(page, ROWS, COLS, 3, &settings, &full, NULL, NULL) ==
              VELMORA_STATUS_INVALID_ARGUMENT);
        CHECK(strcmp(velmora_reason_key(VELMORA_REASON_GLARE), "glare") == 0);
        CHECK(velmora_reason_key(VELMORA_REASON_COUNT) == NULL);
        /* Set by hand so that the sentence is known in advance: 0.03 has to appear as 3 %. */
        full.glare_fraction = 0.03f;
        length = velmora_reason_advice(VELMORA_REASON_GLARE, &full, NULL, sentence,
                                       (int32_t)sizeof sentence);
        CHECK(length > 0 && strcmp(sentence, "glare over 3 % of the page: avoid direct light") == 0);
    }

    /* The loaded library's version is the one this header states, as a number and as text. */
    {
        char text[32];
        snprintf(text, sizeof text, "%d.%d.%d", VELMORA_OCR_CORE_VERSION_MAJOR,
                 VELMORA_OCR_CORE_VERSION_MINOR, VELMORA_OCR_CORE_VERSION_PATCH);
        CHECK(velmora_version_number() == VELMORA_OCR_CORE_VERSION_NUMBER);
        /* Two decimal digits each are set aside for minor and patch, so 1.2.3 would be 10203,
           while the text form stays unpadded. */
        CHECK(velmora_version_number() ==
              (uint32_t)(VELMORA_OCR_CORE_VERSION_MAJOR * 10000 +
                         VELMORA_OCR_CORE_VERSION_MINOR * 100 + VELMORA_OCR_CORE_VERSION_PATCH));
        CHECK(velmora_version_string() != NULL && strcmp(velmora_version_string(), text) == 0);
    }

    free(page);
    if (failures == 0) printf("c_api_test: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
