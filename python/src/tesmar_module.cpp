// tesmar._tesmar: the library's public calls for Python (pybind11). Compression
// and expansion run without the GIL; failures become tesmar.Error.
#include <pybind11/pybind11.h>

#include <tesmar/tesmar.h>

#include <chrono>
#include <exception>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace {

// tesmar._error.Error, looked up once at import and kept for the process.
py::handle errorType;

// Copies a Python buffer into a vector the library can own. The length is items times item size,
// so an array of 10 two-byte items gives 20 bytes; an empty buffer gives an empty vector. Needs
// the GIL.
std::vector<uint8_t> bytesOf(const py::buffer& data) {
    // info holds the buffer export until the function returns, which is after the copy below has
    // been made.
    const py::buffer_info info = data.request();
    const auto* begin = static_cast<const uint8_t*>(info.ptr);
    return std::vector<uint8_t>(begin, begin + info.size * info.itemsize);
}

// Copies data into a new Python bytes object, so it must run with the GIL held; the callers reach
// it after Callbacks::run has taken the GIL back, or never release it.
py::bytes bytesObject(const std::vector<uint8_t>& data) {
    return py::bytes(reinterpret_cast<const char*>(data.data()), data.size());
}

// The strings are part of the Python interface: progress callbacks compare against them. The
// switch has no default label, so a compiler that warns about unhandled enumerators can point at a
// new Stage; the return after it serves values outside the enum.
const char* stageName(tesmar::Stage stage) {
    switch (stage) {
    case tesmar::Stage::modelCreation:
        return "model_creation";
    case tesmar::Stage::encoding:
        return "encoding";
    case tesmar::Stage::verification:
        return "verification";
    case tesmar::Stage::decoding:
        return "decoding";
    }
    return "unknown";
}

// The versions compress writes, by the names the program's --format takes;
// tesmar.FORMAT_VERSIONS is this table's names.
constexpr std::pair<std::string_view, tesmar::FormatVersion> formatVersions[] = {
    {"1.0", tesmar::FormatVersion::v1_0},
    {"1.1", tesmar::FormatVersion::v1_1},
    {"2.0", tesmar::FormatVersion::v2_0},
    {"2.1", tesmar::FormatVersion::v2_1},
};

// Looks name up by exact match, so "2" or "v2.0" is refused. The list for the error message is
// built while searching and is complete only when nothing matched: "3.0" gives: format_version
// must be one of "1.0", "1.1", "2.0", "2.1", not "3.0".
tesmar::FormatVersion formatOf(const std::string& name) {
    std::string names;
    for (const auto& [versionName, version] : formatVersions) {
        if (name == versionName) return version;
        names += (names.empty() ? "\"" : ", \"") + std::string(versionName) + "\"";
    }
    // pybind11 turns this into Python's ValueError, not tesmar.Error: the argument is refused
    // before the library is called.
    throw py::value_error("format_version must be one of " + names + ", not \"" + name + "\"");
}

// Thrown through the library when a Python callback raised; the library ends
// the call, and the Python exception kept beside it is raised instead.
struct CallbackRaised {};

// The Python side of one call's callbacks. The library calls them on the
// calling thread, which runs without the GIL: each call takes it back. A
// Python exception is kept (an exception_ptr to pybind11's error_already_set,
// destroyed only with the GIL held) and the call is ended by CallbackRaised.
// Without a progress callback on the main thread, the rows still check for
// signals, so that Ctrl-C ends a long compression; at most every 0.2 s, since
// taking the GIL back may wait for a busy Python thread's switch interval.
class Callbacks {
public:
    // Needs the GIL, as it imports a module and takes over Python references. None for either
    // object means that callback was not given.
    Callbacks(py::object progress, py::object report) : progress_(std::move(progress)), report_(std::move(report)) {
        const py::module_ threading = py::module_::import("threading");
        // Python runs signal handlers on its main thread only, so checking from another thread
        // would cost the GIL and find nothing. With a progress callback the flag stays false,
        // because the row function then checks signals after every callback anyway.
        checkSignals_ = progress_.is_none() && threading.attr("current_thread")().is(threading.attr("main_thread")());
    }

    // The returned function captures this, so the Callbacks object must stay in place until the
    // library call has ended. An empty function is returned when neither a callback nor a signal
    // check is wanted, which spares the call any work per row.
    tesmar::ProgressCallback progress() {
        if (progress_.is_none() && !checkSignals_) return {};
        return [this](tesmar::Stage stage, int row) {
            // This test and the clock run without the GIL; is_none only compares a pointer and
            // touches no reference count. With rows ending at 0, 50 and 210 ms, the first and the
            // third go on to take the GIL.
            if (progress_.is_none()) {
                const auto now = std::chrono::steady_clock::now();
                if (now - lastSignalCheck_ < std::chrono::milliseconds(200)) return;
                // Stamped before the GIL is requested, so time spent waiting for it counts towards
                // the next interval.
                lastSignalCheck_ = now;
            }
            // Taken outside guarded so that it is still held while a caught Python exception is
            // stored and CallbackRaised leaves the lambda.
            py::gil_scoped_acquire gil;
            guarded([&] {
                if (!progress_.is_none()) progress_(stageName(stage), row);
                // A nonzero result means a signal handler has set a Python exception, such as
                // KeyboardInterrupt; error_already_set fetches it, and guarded then treats it like
                // one raised by the callback itself.
                if (PyErr_CheckSignals() != 0) throw py::error_already_set();
            });
        };
    }

    // Like progress, the function refers to this object. Each piece is copied into a bytes object,
    // so the Python callable may keep it after the library's view has gone. No signals are checked
    // here.
    tesmar::ReportSink report() {
        if (report_.is_none()) return {};
        return [this](std::string_view text) {
            py::gil_scoped_acquire gil;
            guarded([&] { report_(py::bytes(text.data(), text.size())); });
        };
    }

    // Runs call without the GIL; re-raises what a callback raised. Called
    // with the GIL held.
    template <typename Call>
    auto run(Call&& call) {
        // Declared outside the GIL-free block so that it outlives it, and optional because a call
        // ended by a callback produces no value. The result types used here are plain C++ data, so
        // they can be built without the GIL.
        std::optional<decltype(call())> result;
        {
            // The inner scope gives the GIL back before raised_ is touched below. When the library
            // throws a Failure, leaving the scope takes the GIL back too, before pybind11
            // translates the exception into Python objects.
            py::gil_scoped_release release;
            try {
                result.emplace(call());
            } catch (const CallbackRaised&) {
            }
        }
        // Tested however the call ended, so a callback's exception surfaces even if the library
        // returned normally. The exchange empties the member, leaving the rethrown exception as
        // the only holder.
        if (raised_) std::rethrow_exception(std::exchange(raised_, nullptr));
        // result holds a value here: the one path that leaves it empty is CallbackRaised, and
        // guarded sets raised_ before throwing that.
        return std::move(*result);
    }

private:
    // Runs body, with the GIL held by the caller, and lets a Python exception out only as
    // CallbackRaised. Other C++ exceptions pass through unchanged and leave raised_ empty.
    template <typename Body>
    void guarded(Body&& body) {
        // Once one callback has raised, the library is unwinding; nothing more runs.
        if (raised_) throw CallbackRaised{};
        try {
            body();
        } catch (py::error_already_set&) {
            // Must come before the throw, since run relies on raised_ being set whenever
            // CallbackRaised arrives.
            raised_ = std::current_exception();
            throw CallbackRaised{};
        }
    }

    // These references are dropped when the Callbacks object dies, which needs the GIL; the
    // functions below create it as a local and destroy it after run has taken the GIL back.
    py::object progress_;
    py::object report_;
    bool checkSignals_ = false;
    std::chrono::steady_clock::time_point lastSignalCheck_{};  // the first row checks
    // Null until a callback raises, then both the exception to re-raise and the sign that no
    // further callback may run. The callbacks all come on the calling thread, so no lock guards
    // it.
    std::exception_ptr raised_;
};

// The constructor behind Python's Image(...). It copies the three buffers and checks nothing, so
// an Image with wrong sizes can exist; compress and the writers report it when it is handed to
// them. The default alpha, empty bytes, means opaque.
tesmar::Image makeImage(int width, int height, int colours, const py::buffer& palette, const py::buffer& pixels,
                        const py::buffer& alpha) {
    tesmar::Image image;
    image.width = width;
    image.height = height;
    image.colours = colours;
    image.palette = bytesOf(palette);
    image.pixels = bytesOf(pixels);
    image.alpha = bytesOf(alpha);
    return image;
}

py::bytes compressImage(const tesmar::Image& image, const std::string& formatVersion, int threads, bool verify,
                        int iterationLimit, double convergenceThreshold, bool rawPalette, py::object progress,
                        py::object report) {
    // Declared before options, whose functions point into it, so that it is destroyed after them.
    Callbacks callbacks(std::move(progress), std::move(report));
    tesmar::CompressionOptions options;
    // An unknown version throws here, before any work has begun.
    options.format = formatOf(formatVersion);
    options.threads = threads;
    // Python asks whether to verify, the library whether to skip it, hence the negation.
    options.skipVerification = !verify;
    options.iterationLimit = iterationLimit;
    options.convergenceThreshold = convergenceThreshold;
    options.storeRawPalette = rawPalette;
    options.progress = callbacks.progress();
    options.report = callbacks.report();
    // run returns the stream as a C++ vector with the GIL held again, and only then is the Python
    // bytes object made from it.
    return bytesObject(callbacks.run([&] { return tesmar::compress(image, options); }));
}

// The stream is read where it lies in the caller's buffer, not copied first; the Image returned
// owns its own data.
tesmar::Image decompressStream(const py::buffer& data, bool generalDecodingOnly, py::object progress,
                               py::object report) {
    Callbacks callbacks(std::move(progress), std::move(report));
    tesmar::DecompressionOptions options;
    options.generalDecodingOnly = generalDecodingOnly;
    options.progress = callbacks.progress();
    options.report = callbacks.report();
    // The buffer stays exported (a bytearray cannot be resized) while the
    // library reads it without the GIL.
    const py::buffer_info info = data.request();
    // The span counts bytes, not items: a memoryview of four 4-byte items gives 16.
    const std::span<const uint8_t> qvz(static_cast<const uint8_t*>(info.ptr), size_t(info.size * info.itemsize));
    return callbacks.run([&] { return tesmar::decompress(qvz, options); });
}

// Takes no report callback: none is passed on, options.report stays empty and the library drops
// the report.
tesmar::Picture decompressPictureStream(const py::buffer& data, bool generalDecodingOnly, py::object progress) {
    Callbacks callbacks(std::move(progress), py::none());
    tesmar::DecompressionOptions options;
    options.generalDecodingOnly = generalDecodingOnly;
    options.progress = callbacks.progress();
    // Keeps the buffer exported until the function returns. It is released only after run has
    // taken the GIL back, which releasing a Python buffer requires.
    const py::buffer_info info = data.request();
    const std::span<const uint8_t> qvz(static_cast<const uint8_t*>(info.ptr), size_t(info.size * info.itemsize));
    return callbacks.run([&] { return tesmar::decompressPicture(qvz, options); });
}

const char* kindName(tesmar::FileKind kind) {
    switch (kind) {
    case tesmar::FileKind::bmp:
        return "bmp";
    case tesmar::FileKind::png:
        return "png";
    case tesmar::FileKind::gif:
        return "gif";
    }
    return "unknown";
}

// tesmar.ShownFrames: the library's compositor as a Python iterator. It
// holds its picture (keep_alive below), which the compositor reads.
class ShownFramesIterator {
public:
    explicit ShownFramesIterator(const tesmar::Picture& picture) : shown_(picture) {}

    // The total for the whole picture, not the number still to come: it does not fall as frames
    // are drawn.
    size_t count() const { return shown_.count(); }

    // (rgba, duration): the canvas after the next frame and its milliseconds.
    py::tuple next() {
        // Once the last frame has been given, every further call ends here again, so an iterator
        // serves one pass; showing the frames again takes a new object.
        if (!shown_.next()) throw py::stop_iteration();
        // A view of the compositor's canvas, which the next step draws over, so the pixels are
        // copied into bytes of their own. A 640 x 480 canvas costs 1,228,800 bytes per frame
        // given.
        const std::span<const uint8_t> rgba = shown_.rgba();
        return py::make_tuple(py::bytes(reinterpret_cast<const char*>(rgba.data()), rgba.size()),
                              shown_.durationMilliseconds());
    }

private:
    tesmar::ShownFrames shown_;
};

// A reader of files held in memory: quick, so it keeps the GIL.
template <tesmar::Image (*read)(std::span<const uint8_t>)>
tesmar::Image readFile(const py::buffer& data) {
    // Holds the buffer while read runs; the Image owns its data, so the buffer can be let go on
    // return. The reader is a template argument, so each one bound below gets its own plain
    // function.
    const py::buffer_info info = data.request();
    return read(std::span<const uint8_t>(static_cast<const uint8_t*>(info.ptr), size_t(info.size * info.itemsize)));
}

}  // namespace

// Classes are registered before the functions that use them, so that the signatures pybind11
// generates show their Python names.
PYBIND11_MODULE(_tesmar, m) {
    m.doc() = "tesmar's library: QVZ compression and expansion of 16- and 256-colour palette images.";

    // release gives up ownership without dropping the reference, so the class is never freed and
    // no destructor touches Python after the interpreter has shut down. If the import fails,
    // importing this module fails with it.
    errorType = py::object(py::module_::import("tesmar._error").attr("Error")).release();
    // Rethrowing is how the type of the exception is found. Only Failure is handled; anything else
    // leaves the lambda and pybind11 tries its other translators. Without this one, Failure would
    // be caught as a std::exception and become a RuntimeError.
    py::register_exception_translator([](std::exception_ptr raised) {
        try {
            if (raised) std::rethrow_exception(raised);
        } catch (const tesmar::Failure& failure) {
            // Error is called with the message as thrown, line end included, and the exit code, in
            // that order; its constructor must accept these two positional arguments.
            const py::object error = py::reinterpret_borrow<py::object>(errorType)(failure.message, failure.exitCode);
            PyErr_SetObject(errorType.ptr(), error.ptr());
        }
    });

    py::tuple versionNames(std::size(formatVersions));
    // Filled in table order. Each name is passed with its length, because a string_view does not
    // promise a terminating zero.
    for (size_t i = 0; i < std::size(formatVersions); ++i)
        versionNames[i] = py::str(formatVersions[i].first.data(), formatVersions[i].first.size());
    m.attr("FORMAT_VERSIONS") = versionNames;

    // The byte setters accept any buffer and, like the constructor, check no sizes. is_operator
    // makes comparison with an object of another type return NotImplemented, so Python answers
    // False instead of raising TypeError.
    py::class_<tesmar::Image>(m, "Image", R"(A palette image as the library holds it.

width, height: 1..4095; colours: 16 or 256; palette: 3 x colours bytes,
blue, green, red per entry; pixels: width x height palette indices, top row
first; alpha: empty when opaque, else one byte per entry (0 transparent).
The byte attributes are copies: assign a new value to change one.)")
        .def(py::init(&makeImage), py::arg("width"), py::arg("height"), py::arg("colours"), py::arg("palette"),
             py::arg("pixels"), py::arg("alpha") = py::bytes())
        .def_readwrite("width", &tesmar::Image::width)
        .def_readwrite("height", &tesmar::Image::height)
        .def_readwrite("colours", &tesmar::Image::colours)
        .def_property(
            "palette", [](const tesmar::Image& image) { return bytesObject(image.palette); },
            [](tesmar::Image& image, const py::buffer& data) { image.palette = bytesOf(data); })
        .def_property(
            "pixels", [](const tesmar::Image& image) { return bytesObject(image.pixels); },
            [](tesmar::Image& image, const py::buffer& data) { image.pixels = bytesOf(data); })
        .def_property(
            "alpha", [](const tesmar::Image& image) { return bytesObject(image.alpha); },
            [](tesmar::Image& image, const py::buffer& data) { image.alpha = bytesOf(data); })
        .def(
            "__eq__", [](const tesmar::Image& a, const tesmar::Image& b) { return a == b; }, py::is_operator())
        .def("__repr__", [](const tesmar::Image& image) {
            // For example <tesmar.Image 640x480, 16 colours, alpha>; the last part appears only
            // when an alpha table is present, even if all its entries are 255.
            return "<tesmar.Image " + std::to_string(image.width) + "x" + std::to_string(image.height) + ", " +
                   std::to_string(image.colours) + " colours" + (image.alpha.empty() ? "" : ", alpha") + ">";
        });

    // There is no constructor for Python: frames are reached through Picture.frames. disposal is
    // given as a number because GIF's codes 4..7 have no enumerator to name them.
    py::class_<tesmar::Frame>(m, "Frame", R"(One frame of a Picture as its file stores it (read only).

left, top, width, height: its rectangle on the canvas; pixels: width x height
indices, top row first; palette: its own table (blue, green, red per entry),
empty for the picture's; transparent: the index drawn as nothing, -1 none;
delay_numerator / delay_denominator: seconds shown; disposal 0..7 (1 keep,
2 background, 3 previous); blend 0 source, 1 over.)")
        .def_readonly("left", &tesmar::Frame::left)
        .def_readonly("top", &tesmar::Frame::top)
        .def_readonly("width", &tesmar::Frame::width)
        .def_readonly("height", &tesmar::Frame::height)
        .def_property_readonly("pixels", [](const tesmar::Frame& frame) { return bytesObject(frame.pixels); })
        .def_property_readonly("palette", [](const tesmar::Frame& frame) { return bytesObject(frame.palette); })
        .def_readonly("transparent", &tesmar::Frame::transparent)
        .def_readonly("delay_numerator", &tesmar::Frame::delayNumerator)
        .def_readonly("delay_denominator", &tesmar::Frame::delayDenominator)
        .def_property_readonly("disposal", [](const tesmar::Frame& frame) { return int(frame.disposal); })
        .def_property_readonly("blend", [](const tesmar::Frame& frame) { return int(frame.blend); });

    // palette and alpha, like a Frame's pixels and palette, are copied into new bytes on every
    // access, so code that loops over them should fetch them once.
    py::class_<tesmar::Picture>(m, "Picture", R"(A picture with every frame, as decompress_picture gives it (read only).

kind: "bmp", "png" or "gif", the file it came from; width, height: the
canvas; palette (blue, green, red per entry) and alpha (empty or one byte
per entry): the picture's; frames: a list of Frame; loop: the repetition
count (0 forever), -1 none; first_frame_hidden: APNG's default image is
frames[0] and not shown.)")
        .def_property_readonly("kind", [](const tesmar::Picture& picture) { return kindName(picture.kind); })
        .def_readonly("width", &tesmar::Picture::width)
        .def_readonly("height", &tesmar::Picture::height)
        .def_property_readonly("palette", [](const tesmar::Picture& picture) { return bytesObject(picture.palette); })
        .def_property_readonly("alpha", [](const tesmar::Picture& picture) { return bytesObject(picture.alpha); })
        .def_property_readonly(
            "frames",
            [](py::object self) {
                // Views of the picture's frames, which each keeps alive: no pixels copied.
                const auto& picture = self.cast<const tesmar::Picture&>();
                py::list frames;
                for (const tesmar::Frame& frame : picture.frames) {
                    // reference_internal makes the Frame point at the vector's element and hold
                    // self, so keeping just one frame keeps the whole Picture in memory. The
                    // pointers stay valid because Python is given no way to change the vector.
                    frames.append(py::cast(&frame, py::return_value_policy::reference_internal, self));
                }
                // A new list each time: appending to it or removing from it does not change the
                // picture.
                return frames;
            })
        .def_readonly("loop", &tesmar::Picture::loop)
        .def_readonly("first_frame_hidden", &tesmar::Picture::firstFrameHidden)
        .def("__repr__", [](const tesmar::Picture& picture) {
            return "<tesmar.Picture " + std::string(kindName(picture.kind)) + " " + std::to_string(picture.width) +
                   "x" + std::to_string(picture.height) + ", " + std::to_string(picture.frames.size()) + " frames>";
        });

    // keep_alive<1, 2> ties the picture (argument 2) to the new object (1). Without it,
    // ShownFrames(decompress_picture(data)) would be left pointing at a picture Python had already
    // freed.
    py::class_<ShownFramesIterator>(m, "ShownFrames", R"(The frames of a Picture as a viewer shows them.

Iterating gives (rgba, duration) per shown frame: the whole canvas as bytes
(width x height x red, green, blue, alpha, not premultiplied, top row first)
after the frame is drawn, and its delay in milliseconds as stored (0 stays
0). Disposal "background" clears to transparent, as browsers do; APNG's
hidden first frame is left out. len() is the number of frames shown. Only
the canvas is held, however many frames there are.)")
        .def(py::init<const tesmar::Picture&>(), py::arg("picture"), py::keep_alive<1, 2>())
        .def("__len__", &ShownFramesIterator::count)
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", &ShownFramesIterator::next);

    // pybind11 matches these arguments to compressImage's parameters by position and the names are
    // only labels, so both lists must keep the same order. Everything after image is keyword-only,
    // so callers do not depend on that order.
    m.def("compress", &compressImage, py::arg("image"), py::kw_only(), py::arg("format_version") = "1.1",
          py::arg("threads") = 0, py::arg("verify") = true, py::arg("iteration_limit") = tesmar::defaultIterationLimit,
          py::arg("convergence_threshold") = tesmar::defaultConvergenceThreshold, py::arg("raw_palette") = false,
          py::arg("progress") = py::none(), py::arg("report") = py::none(),
          R"(The QVZ stream of image, as bytes; runs without the GIL.

format_version: "1.0", "1.1", "2.0" or "2.1" (an image with alpha asked for
in 1.x is written in 2.0); threads: 0 for the default, else at least 1;
iteration_limit, convergence_threshold and raw_palette are the program's -l,
-t and -p (1.x only). progress(stage, row) is called after each row of each
pass, stage "model_creation", "encoding" or "verification"; report(text)
receives the program's report as bytes. An exception raised by a callback
ends the call and propagates. Failures raise tesmar.Error.)");

    // A bad stream and an exception from progress take different routes: the first is a Failure
    // turned into tesmar.Error, the second is re-raised as it was.
    m.def("decompress", &decompressStream, py::arg("data"), py::kw_only(), py::arg("general_decoding_only") = false,
          py::arg("progress") = py::none(), py::arg("report") = py::none(),
          R"(The Image of a QVZ stream of any version (bytes-like); runs without the GIL.

progress(stage, row) is called with stage "decoding" after each row. Failures
raise tesmar.Error ("invalid QVZ file.", exit code 2, 3 or 9, ...).)");

    m.def("decompress_picture", &decompressPictureStream, py::arg("data"), py::kw_only(),
          py::arg("general_decoding_only") = false, py::arg("progress") = py::none(),
          R"(The Picture of a QVZ stream of any version, every frame (bytes-like); runs without the GIL.

A 2.1 stream of a picture gives it whole, any other stream its one image as
a picture of kind "bmp". Failures raise tesmar.Error as decompress does.)");

    // The four readers return a single Image, so an animated PNG or a GIF with several images
    // raises tesmar.Error.
    m.def("read_image", &readFile<tesmar::readImage>, py::arg("data"),
          "The Image of a BMP, PNG or GIF file held in memory, told by its signature.");
    m.def("read_bmp", &readFile<tesmar::readBmp>, py::arg("data"), "The Image of a 4- or 8-bit BMP file in memory.");
    m.def("read_png", &readFile<tesmar::readPng>, py::arg("data"), "The Image of a PNG file in memory.");
    m.def("read_gif", &readFile<tesmar::readGif>, py::arg("data"), "The Image of a GIF file's first image in memory.");
    // Both writers keep the GIL while they work, and an Image whose sizes do not fit raises
    // tesmar.Error here.
    m.def(
        "write_bmp", [](const tesmar::Image& image) { return bytesObject(tesmar::writeBmp(image)); }, py::arg("image"),
        "The BMP file the program writes for image (without alpha), as bytes.");
    m.def(
        "write_png", [](const tesmar::Image& image) { return bytesObject(tesmar::writePng(image)); }, py::arg("image"),
        "The palette PNG file the program writes for image (tRNS when it has alpha), as bytes.");
}
