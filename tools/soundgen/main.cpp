// Synthesises the overview's alarm (a two-tone chime) as a WAV file and writes the resource file embedding it.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int sample_rate = 22050;

// Writes the low byte first, as WAV requires, whatever the byte order of the machine running the
// tool.
void put_u16(std::ofstream &out, std::uint16_t v)
{
    const char bytes[2] = { char(v & 0xFF), char(v >> 8) };
    out.write(bytes, 2);
}

void put_u32(std::ofstream &out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.put(char((v >> (8 * i)) & 0xFF));
}

// Alternating high and low notes with soft edges, so the speaker does not click between them.
std::vector<std::int16_t> alarm_samples()
{
    const double pi = std::acos(-1.0);
    const double notes[] = { 1046.5, 784.0, 1046.5, 784.0 };
    // Integer arithmetic gives 3969 samples per note (0.18 s), 661 of silence after each and 110
    // for each fade, so the four notes make 18520 samples.
    const int note_length = sample_rate * 18 / 100;
    const int gap = sample_rate * 3 / 100;
    const int edge = sample_rate / 200;
    std::vector<std::int16_t> samples;
    for (const double frequency : notes) {
        for (int i = 0; i < note_length; ++i) {
            double envelope = 1.0;
            if (i < edge)
                envelope = double(i) / edge;
            else if (i > note_length - edge)
                envelope = double(note_length - i) / edge;
            // Time restarts with each note, so every sine begins at zero phase.
            const double t = double(i) / sample_rate;
            // A touch of the second harmonic makes it carry on small speakers.
            const double wave = 0.8 * std::sin(2 * pi * frequency * t) + 0.2 * std::sin(4 * pi * frequency * t);
            // The two harmonics sum to at most 1 in magnitude, so the peak stays near 19660 and
            // the cast to 16 bits cannot overflow.
            samples.push_back(std::int16_t(wave * envelope * 0.6 * 32767));
        }
        samples.insert(samples.end(), std::size_t(gap), 0);
    }
    return samples;
}

bool write_wav(const std::filesystem::path &file)
{
    const std::vector<std::int16_t> samples = alarm_samples();
    std::ofstream out(file, std::ios::binary);
    const std::uint32_t data_bytes = std::uint32_t(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36.
    put_u32(out, 36 + data_bytes);
    out.write("WAVEfmt ", 8);
    put_u32(out, 16);
    put_u16(out, 1); // PCM
    put_u16(out, 1); // mono
    put_u32(out, sample_rate);
    // Bytes per second, then bytes per sample frame and bits per sample. These three must change
    // together with the sample type or the channel count.
    put_u32(out, sample_rate * 2);
    put_u16(out, 2);
    put_u16(out, 16);
    out.write("data", 4);
    put_u32(out, data_bytes);
    for (const std::int16_t s : samples)
        put_u16(out, std::uint16_t(s));
    // Stream errors stick, so a failed open or an earlier failed write is still seen here.
    return bool(out);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR QRC_NAME\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir(argv[1]);
    const std::string sound = "tavo/sounds/alarm.wav";
    std::error_code error;
    // The error code is not examined: if the directory is missing, opening the WAV fails and is
    // reported below.
    std::filesystem::create_directories(dir / "tavo/sounds", error);
    if (!write_wav(dir / sound)) {
        std::fprintf(stderr, "cannot write %s\n", (dir / sound).c_str());
        return 1;
    }
    // Written only after the sound, whose path is given relative to the output directory.
    std::ofstream qrc(dir / argv[2]);
    qrc << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/\">\n    <file>" << sound
        << "</file>\n  </qresource>\n</RCC>\n";
    return qrc ? 0 : 1;
}
