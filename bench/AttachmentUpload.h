#pragma once

// Uploads a Messages file of `mebibytes` MiB `rounds` times to a loopback service that takes the
// body in and lets it go, as the capture sends a file the service asked for: the resident memory
// before, at the most during and after, beside the same file read whole and sent as one JSON text
// (as before the body was streamed).
namespace tarvo::bench {
void measureAttachmentUpload(int mebibytes, int rounds);
} // namespace tarvo::bench
