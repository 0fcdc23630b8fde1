// Throughput of the checksum and of frame reassembly over a received stream.
#include "frame_assembler.h"
#include "frame_crc8.h"

#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace tavo;

namespace {

struct stream_t
{
    // Noise and frames together, as fed to the assembler; frame_bytes leaves the noise out, and
    // frames is the count the assembler has to reach.
    std::vector<std::uint8_t> bytes;
    std::size_t frames = 0;
    std::size_t frame_bytes = 0;
};

// Reports of 4 to 600 data bytes from a module, with up to garbage_max bytes of line noise (never a start
// byte, so no frame is lost to a false start) before each.
stream_t make_stream(std::size_t size, int garbage_max)
{
    // The fixed seed gives the same stream for the same arguments, so runs can be compared.
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> data_length(4, 600), garbage_length(0, garbage_max), byte(0, 255);
    stream_t stream;
    std::vector<std::uint8_t> data;
    // The size is checked between frames, so the stream ends on a whole frame and may run past
    // size by one noise run and one frame.
    while (stream.bytes.size() < size) {
        for (int i = garbage_length(random); i > 0; --i) {
            const auto b = std::uint8_t(byte(random));
            stream.bytes.push_back(b == start_from_module ? 0 : b);
        }
        data.resize(std::size_t(data_length(random)));
        for (auto &b : data)
            b = std::uint8_t(byte(random));
        frame_header header;
        header.start = start_from_module;
        // Channels cycle through 0 to 7 while the sequence wraps at 256: frame 9 gets channel 1
        // and sequence 9, frame 256 gets 0 and 0.
        header.channel = std::uint8_t(stream.frames % 8);
        header.sequence = std::uint8_t(stream.frames);
        header.type = packet_type::params_report;
        stream.frame_bytes += append_frame(stream.bytes, header, data.data(), data.size());
        ++stream.frames;
    }
    return stream;
}

void BM_FrameCrc8(benchmark::State &state)
{
    const std::vector<std::uint8_t> bytes(std::size_t(state.range(0)), 0xA7);
    // DoNotOptimize keeps the otherwise unused checksum from being dropped together with the work
    // being timed.
    for (auto _ : state)
        benchmark::DoNotOptimize(frame_crc8(bytes.data(), bytes.size()));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_FrameCrc8)->Arg(16)->Arg(256)->Arg(4096)->Arg(65535);

// Arguments: chunk size as the link delivers it, largest garbage run between frames.
void BM_Reassembly(benchmark::State &state)
{
    const auto chunk = std::size_t(state.range(0));
    // About 8 MiB, built before the timed loop so that generating it is not measured.
    const stream_t stream = make_stream(8 << 20, int(state.range(1)));
    // One assembler serves all iterations. Since the stream ends on a whole frame, replaying it
    // from the start leaves no half frame in between.
    frame_assembler assembler { start_from_module };
    std::size_t data_bytes = 0;
    for (auto _ : state) {
        for (std::size_t at = 0; at < stream.bytes.size(); at += chunk) {
            // The last chunk may be shorter. With 64-byte chunks a frame of 600 data bytes is
            // spread over ten or more feeds.
            const std::size_t length = std::min(chunk, stream.bytes.size() - at);
            assembler.feed(stream.bytes.data() + at, length,
                [&data_bytes](const frame_view &frame) { data_bytes += frame.data_length(); });
        }
    }
    benchmark::DoNotOptimize(data_bytes);
    // The assembler's count runs over all iterations, hence the product; a mismatch turns the
    // result into an error, as a speed reached by losing frames means nothing.
    if (assembler.frames_accepted() != std::uint64_t(stream.frames) * state.iterations())
        state.SkipWithError("frames were lost");
    // This rate includes the noise, the frame_bytes/s counter does not; with garbage 0 the two
    // cover the same bytes.
    state.SetBytesProcessed(std::int64_t(state.iterations() * stream.bytes.size()));
    state.counters["frame_bytes/s"]
        = benchmark::Counter(double(state.iterations() * stream.frame_bytes), benchmark::Counter::kIsRate);
    state.counters["frames/s"]
        = benchmark::Counter(double(state.iterations() * stream.frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Reassembly)
    ->ArgNames({ "chunk", "garbage" })
    ->Args({ 64, 0 })
    ->Args({ 1024, 16 })
    ->Args({ 4096, 16 })
    ->Args({ 65536, 16 })
    ->Args({ 4096, 200 })
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Set before the benchmarks run, so debug messages of these categories do not add to the
    // timings.
    QLoggingCategory::setFilterRules(QStringLiteral("celvane.*.debug=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
