/* A host that calls only functions of the first release: it loads against that release too. */
#include <stdio.h>

#include "velmora_ocr_core.h"

int main(void) {
    printf("status_message: %s\n", status_message(VELMORA_STATUS_OK));
    return 0;
}
