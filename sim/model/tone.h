// SPDX-License-Identifier: MIT
// A signal of the synthetic spectrum.
#pragma once

namespace zemro::sim {

struct Tone {
    double frequencyHz;
    double levelDbm;
};

}  // namespace zemro::sim
