// English texts for the status codes, for hosts to log.
#include "velmora_ocr_core.h"

// Maps a status code to a string literal, so the pointer stays valid while the library is loaded
// and must not be freed; a code without a case gets "unknown status".
extern "C" const char* status_message(int32_t status) {
    switch (status) {
        case VELMORA_STATUS_OK:
            return "success";
        // status_of gives every std::invalid_argument this one code, so the text has to list
        // several causes.
        case VELMORA_STATUS_INVALID_ARGUMENT:
            return "invalid argument: a negative size, a bytes_per_pixel of 0, 2 or less than 0, "
                   "a buffer of 2^31 bytes or more, or a new size smaller than the image";
        case VELMORA_STATUS_OUT_OF_MEMORY:
            return "out of memory";
        case VELMORA_STATUS_INTERNAL_ERROR:
            return "internal error";
        default:
            return "unknown status";
    }
}
