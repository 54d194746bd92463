// CPU time of the software mixer: one second of output at 32000 Hz (30 device buffers of 1066 frames) with all
// 24 voices playing looped sounds at different rates, on the widest path this processor runs and then once per
// path (portable, SSE2, AVX2, AVX-512) so that the paths are compared in one run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "hal/mixer.h"

namespace
{
constexpr int kRate = 32000;
constexpr int kBufferFrames = 1066;
constexpr int kBuffersPerSecond = kRate / kBufferFrames; // 30, 31980 frames

void MixOneSecondOf24Voices(benchmark::State& state)
{
    std::vector<int16_t> data(kRate);
    for (int i = 0; i < kRate; ++i)
    {
        data[i] = int16_t(12000.0 * std::sin(i * 0.05) + 3000.0 * std::sin(i * 0.31));
    }
    const SAMPLE sample(data.data(), kRate, 1000, kRate);
    MIXER mixer;
    for (int v = 0; v < kMixerVoices; ++v)
    {
        mixer.StartVoice(&sample, 0.5f + 0.0625f * v, 0.04f);
    }
    std::vector<uint8_t> buffer(kBufferFrames * 4);
    for (auto _ : state)
    {
        for (int b = 0; b < kBuffersPerSecond; ++b)
        {
            std::fill(buffer.begin(), buffer.end(), 0);
            mixer.Mix(buffer.data(), int(buffer.size()));
            benchmark::DoNotOptimize(buffer.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBuffersPerSecond * kBufferFrames * kMixerVoices);
    state.counters["voices"] = kMixerVoices;
}

void MixOneSecondOf24VoicesOnPath(benchmark::State& state)
{
    const MIXER_PATH path = MIXER_PATH(state.range(0));
    const MIXER_PATH widest = SelectedMixerPath();
    if (!SelectMixerPath(path))
    {
        state.SkipWithError("this processor does not run the path");
        return;
    }
    state.SetLabel(MixerPathName(path));
    MixOneSecondOf24Voices(state);
    SelectMixerPath(widest);
}
} // namespace

BENCHMARK(MixOneSecondOf24Voices)->Unit(benchmark::kMillisecond);
BENCHMARK(MixOneSecondOf24VoicesOnPath)
    ->ArgName("path")
    ->Arg(kMixerPortable)
    ->Arg(kMixerSse2)
    ->Arg(kMixerAvx2)
    ->Arg(kMixerAvx512)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
