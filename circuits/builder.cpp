#include "circuits/builder.h"

#include <algorithm>
#include <cmath>

namespace korvel {

void Helpers::triode(int kind, std::string_view g, std::string_view p, std::string_view k) {
    const int first = static_cast<int>(net.ports.size());
    const int gn = net.n(g);
    int kn = net.n(k);
    net.ports.push_back({gn, kn});  // grid-cathode: Vgk, grid current
    const int pn = net.n(p);
    kn = net.n(k);
    net.ports.push_back({pn, kn});  // plate-cathode: Vpk, plate current
    dk::Dev dev{};
    dev.kind = kind;
    dev.port = first;
    dev.np = 2;
    devs.push_back(dev);
    net.c(g, k, parts.cgk);
    net.c(g, p, parts.cgp);
}

double knobPos(double x) noexcept {
    if (!std::isfinite(x)) return 0.5;
    return std::max(0.0, std::min(x, 1.0));
}

double audioTaper(double x) noexcept { return (std::pow(32.111111111111114, x) - 1) / 31.111111111111114; }

void pot(dk::Net& net, std::string_view a, std::string_view w, std::string_view b, double R, double x) {
    x = knobPos(x);
    net.r(a, w, std::max(1.0, R * (1 - x)));
    net.r(w, b, std::max(1.0, R * x));
}

void source(dk::Net& net, std::string_view node, int input, double seriesOhms) {
    const int n = net.n(node);
    net.srcs.push_back({n, seriesOhms, input});
}

void closeGroup(Built& built, int& group) {
    while (built.stage.size() < built.devs.size()) built.stage.push_back(group);
    ++group;
}

}  // namespace korvel
