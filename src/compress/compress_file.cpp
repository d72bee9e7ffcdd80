/*
 * Turns one BMP file into one QVZ file. Header, palette and pixels go through a single
 * ArithmeticEncoder, so the order of the calls is the layout of the stream. The finished file is
 * then verified by name against the palette and plane still in memory.
 */
#include "compress/compress_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "bitmap/bmp_reader.h"
#include "bitmap/byte_source.h"
#include "coding/arithmetic_coder.h"
#include "common/failure.h"
#include "common/file_checks.h"
#include "common/messages.h"
#include "common/output_file.h"
#include "compress/compress_pixels.h"
#include "compress/temporary_records.h"
#include "compress/verification.h"
#include "format/palette_coding.h"
#include "format/stream_layout.h"

namespace tesmar {

void compressFile(const std::string& inputName, const std::string& outputName,
                  const CompressOptions& options, bool overwriteExisting, FileTracker& tracker,
                  Console& console) {
    FileSource input;
    if (!input.open(inputName)) fail(Problem::bmpCannotOpen, inputName);
    const BmpInfo info = readBmpHeader(input);
    console.write(formatText("%s => %s  :   %d x %d   %d color", inputName.c_str(), outputName.c_str(),
                             info.width, info.height, info.colours));
    console.write(msg::formatSuffix(options.legacyFormat));

    // The BMP header has been read by now, so an input rejected there leaves an existing output
    // untouched. Unlinking makes the open below create a new file instead of truncating one that
    // other hard links may share.
    if (canOpenForReading(outputName)) {
        if (!overwriteExisting) fail(Problem::qvzAlreadyExists, outputName);
        ::unlink(outputName.c_str());
    }
    OutputFile output;
    {
        int fd = ::open(outputName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) fail(Problem::qvzCannotOpen, outputName);
        output.attach(fd);
        // Recorded only after a successful open, so a failed one leaves no output with the
        // tracker.
        tracker.outputOpened(fd, outputName);
    }
    // Written directly, ahead of the coded bits; a BitReader starts after it, at offset 2.
    output.write(qvzMagic, sizeof qvzMagic);
    ArithmeticEncoder encoder(output);
    const StreamHeader header{info.width, info.height,
                              options.legacyFormat ? FormatVersion::v1_0 : FormatVersion::v1_1, info.colours};
    writeStreamHeader(encoder, header);

    const PaletteTable palette = readBmpPalette(input, info);
    writePaletteSection(encoder, palette, info.colours, options.storeRawPalette, console);
    PixelPlane plane = readBmpPixels(input, info);
    input.close();

    {
        // The scope ends the records before the output is closed and verified.
        TemporaryRecords records(tracker);
        compressPixels(encoder, plane, info.colours, options, records, console);
    }
    output.close();
    tracker.outputClosed();

    // For 16 colours in format 1.1, compressPixels has renumbered plane in place, so this passes
    // coded colour numbers, not the BMP's indices.
    if (!options.skipVerification) verifyOutput(outputName, palette, info.colours, plane, console);
    tracker.outputCompleted();
    console.write(msg::complete);
}

}  // namespace tesmar
