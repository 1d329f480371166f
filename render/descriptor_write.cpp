/*
 * Moves through the buffer by what each write accepts, and gives up at the first error other than
 * EINTR.
 */
#include "render/descriptor_write.h"

#include <unistd.h>

#include <cerrno>

int WriteAll(int descriptor, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(descriptor, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += written;
        size -= size_t(written);
    }
    return 0;
}
