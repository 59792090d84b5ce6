// The particle simulation. Every frame can be computed from scratch: each live particle is born
// from the seeded hash and integrated from its birth tick, so any frame can be asked for in any
// order and a looping effect joins its last frame to its first. Frames asked for in order through a
// ParticleRun carry their particles forward instead, with the same result.
//
// Built without fast-math and without fused multiply-add contraction (see CMakeLists.txt), so the
// single-precision steps round the same way wherever the compiler could otherwise fuse them.
#include <algorithm>
#include <cmath>

#include "nes/particle_fx.h"

namespace nes {

namespace {

constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;
constexpr float kPi = 3.1415927f;

uint64_t fmix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

float rnd(uint32_t seed, int a, int b, int c, int d) {
    uint64_t h = fmix(uint64_t(seed) + kGolden);
    h = fmix((h ^ uint64_t(int64_t(a))) + kGolden);
    h = fmix((h ^ (uint64_t(uint32_t(b)) << 16)) + kGolden);
    h = fmix((h ^ (uint64_t(int64_t(c)) << 8)) + kGolden);
    h = fmix((h ^ uint64_t(int64_t(d))) + kGolden);
    return float(h >> 40) * (1.0f / 16777216.0f);
}

float radians(float degrees) { return degrees * kPi / 180.0f; }

ParticleEffect rotated(const ParticleEffect& effect) {
    if (effect.rotate == 0) return effect;
    ParticleEffect e = effect;
    const float th = e.rotate * kPi / 180.0f;
    const float c = std::cos(th), s = std::sin(th);
    auto turn = [&](float& x, float& y) {
        const float nx = x * c + y * s;
        const float ny = y * c - x * s;
        x = nx;
        y = ny;
    };
    for (ParticleEmitter& em : e.emitters) {
        turn(em.x, em.y);
        em.rotation += e.rotate;
    }
    for (ParticleForce& f : e.forces) {
        if (f.kind == 1 || f.kind == 2) turn(f.x, f.y);
        else f.angle += e.rotate;
    }
    e.rotate = 0;
    return e;
}

struct Particle {
    float x, y;
    int age, life;
    int born;  // birth tick, unwrapped
};

// Adds one force's push for the step covering tick g (unwrapped) to the velocity. False when the
// particle falls into a black hole.
bool applyForce(const ParticleForce& f, const ParticleEffect& e, int emitter, int tb, int k, int step, int g,
                int loopLen, float px, float py, float& vx, float& vy) {
    const float a = radians(f.angle);
    if (f.kind == 0) {
        vx += std::cos(a) * f.strength;
        vy -= std::sin(a) * f.strength;
    } else if (f.kind == 3) {
        int gg = g;
        float period = 120.0f;
        if (e.loop) {
            gg = ((g % loopLen) + loopLen) % loopLen;
            period = float(loopLen);
        }
        const float w = (1.0f + std::sin(2.0f * kPi * float(gg) / period) * f.gusts) * f.strength;
        vx += std::cos(a) * w;
        vy -= std::sin(a) * w;
        if (f.turbulence > 0) {
            vx += (rnd(e.seed, emitter, tb, k, 2 * step + 98) - 0.5f) * 2.0f * f.turbulence;
            vy += (rnd(e.seed, emitter, tb, k, 2 * step + 99) - 0.5f) * 2.0f * f.turbulence;
        }
    } else if (f.kind == 1 || f.kind == 2) {
        const float dx = f.x - px, dy = f.y - py;
        const float dist = std::hypot(dx, dy);
        if (f.kind == 1 && f.blackHole && !f.push && dist < 1.5f) return false;
        if (dist < 0.01f || dist > f.radius) return true;
        float s = f.strength;
        if (f.falloff != 0) {
            const float q = 1.0f - dist / std::max(f.radius, 0.01f);
            s *= f.falloff == 1 ? q : q * q;
        }
        if (f.kind == 1) {
            if (f.push) s = -s;
            vx += dx * s / dist;
            vy += dy * s / dist;
        } else {
            vx += dy * s / dist;
            vy += -dx * s / dist;
        }
    }
    return true;
}

}  // namespace

float particleRnd(uint32_t seed, int a, int b, int c, int d) { return rnd(seed, a, b, c, d); }

ParticleEffect particleRotated(const ParticleEffect& effect) { return rotated(effect); }

namespace {

// A particle that may be drawn this frame: found by the scan of births, integrated only when its
// emitter's share of the work budget reaches it.
struct Candidate {
    int t, tb, k, life, age;
    long long cost;
};

}  // namespace

ParticleFrame renderParticles(const ParticleEffect& effect, int frame) {
    ParticleRun run;
    return renderParticles(run, effect, frame);
}

ParticleFrame renderParticles(ParticleRun& run, const ParticleEffect& effect, int frame) {
    const ParticleEffect e = rotated(effect);
    const int W = std::clamp(e.w, 8, 128), H = std::clamp(e.h, 8, 128);
    ParticleFrame out;
    out.colors.assign(size_t(W) * size_t(H), 0);
    out.palettes.assign(size_t(W) * size_t(H), 0);
    const int tpf = std::max(1, e.ticksPerFrame);
    const int loopLen = std::max(1, e.frames * tpf);
    const int now = frame * tpf;

    // The particles carried from the frame rendered before continue from where they were, as long
    // as the effect is the same and time went forward; otherwise every one starts at its birth.
    // Each step depends only on the particle and the step's tick, never on the frame asked for,
    // so both ways give the same bits.
    const bool carry = run.frame >= 0 && frame >= run.frame && run.effect == effect;
    const int prevNow = run.frame * tpf;
    std::vector<std::vector<ParticleRun::Carried>> carried;
    if (carry) carried.swap(run.emitters);
    run.effect = effect;
    run.frame = frame;
    run.emitters.assign(e.emitters.size(), {});

    // First every emitter's births are scanned, newest first: the scan itself is charged to the
    // budget (every emitter, birth tick and birth), so a file with a great many emitters or forces
    // ends early as well. Then what is left of the budget is shared fairly: no emitter gets more
    // than it needs, and those that need more split the rest equally. Each emitter then drops its
    // own oldest particles (dearest to integrate, furthest from their emitter) once its share is
    // spent, so one heavy emitter can never starve the others.
    std::vector<std::vector<Candidate>> found(e.emitters.size());
    std::vector<std::vector<const ParticleForce*>> acting(e.emitters.size());
    long long budget = kParticleWorkBudget;
    for (size_t ei = 0; ei < e.emitters.size() && budget > 0; ++ei) {
        const ParticleEmitter& em = e.emitters[ei];
        if (!em.enabled || em.colors.empty()) continue;
        const int emitter = int(ei);
        const int lo = std::max(1, std::min(em.lifeMin, em.lifeMax));
        const int hi = std::max(em.lifeMax, lo);
        budget -= 1 + (long long)e.forces.size();
        if (budget <= 0) break;
        std::vector<const ParticleForce*>& forces = acting[ei];
        for (const ParticleForce& f : e.forces)
            if (f.enabled && (emitter >= 32 || (f.affects >> emitter) & 1u)) forces.push_back(&f);
        for (int t = now; t >= now - hi && budget > 0; --t) {
            int tb = t;
            if (e.loop) tb = ((t % loopLen) + loopLen) % loopLen;
            else if (t < 0) continue;
            int n = 0;
            if (em.emission == 1) {
                int bt = em.burstTick;
                if (e.loop) bt = ((bt % loopLen) + loopLen) % loopLen;
                if (bt == tb) n = em.burstCount;
            } else {
                const float r = std::max(em.rate, 0.0f);
                n = int(std::floor(float(tb + 1) * r) - std::floor(float(tb) * r));
            }
            n = std::clamp(n, 0, 512);
            const int age = now - t;
            --budget;
            for (int k = 0; k < n && budget > 0; ++k) {
                --budget;
                const int life = lo + std::min(hi - lo, int(rnd(e.seed, emitter, tb, k, 0) * float(hi - lo + 1)));
                if (age >= life) continue;
                found[ei].push_back({t, tb, k, life, age, (long long)age * (long long)(1 + forces.size())});
            }
        }
    }
    std::vector<long long> share(e.emitters.size(), 0);
    {
        std::vector<std::pair<long long, size_t>> need;
        for (size_t ei = 0; ei < found.size(); ++ei) {
            if (found[ei].empty()) continue;
            long long sum = 0;
            for (const Candidate& c : found[ei]) sum += c.cost;
            need.push_back({sum, ei});
        }
        std::sort(need.begin(), need.end());
        long long left = std::max(budget, 0LL);
        for (size_t i = 0; i < need.size(); ++i) {
            const long long fair = left / (long long)(need.size() - i);
            share[need[i].second] = std::min(need[i].first, fair);
            left -= share[need[i].second];
        }
    }

    std::vector<Particle> live;
    for (size_t ei = 0; ei < e.emitters.size(); ++ei) {
        if (found[ei].empty()) continue;
        const ParticleEmitter& em = e.emitters[ei];
        const int emitter = int(ei);
        const std::vector<const ParticleForce*>& forces = acting[ei];
        const float rot = radians(em.rotation);
        const float rc = std::cos(rot), rs = std::sin(rot);
        long long left = share[ei];
        const std::vector<ParticleRun::Carried>* before = carry && ei < carried.size() ? &carried[ei] : nullptr;
        size_t at = 0;  // both lists run newest tick first, then k
        std::vector<ParticleRun::Carried>& keep = run.emitters[ei];

        live.clear();
        for (const Candidate& cand : found[ei]) {
            if (cand.cost > left) continue;
            left -= cand.cost;
            const int t = cand.t, tb = cand.tb, k = cand.k, age = cand.age;
            float x, y, vx, vy;
            int done = 0;  // steps already integrated
            bool alive = true;
            if (before) {
                while (at < before->size() && ((*before)[at].t > t || ((*before)[at].t == t && (*before)[at].k < k))) ++at;
            }
            if (before && at < before->size() && (*before)[at].t == t && (*before)[at].k == k && t <= prevNow) {
                const ParticleRun::Carried& c = (*before)[at];
                x = c.x, y = c.y, vx = c.vx, vy = c.vy;
                alive = c.alive;
                done = prevNow - t;
            } else {
                const float r1 = rnd(e.seed, emitter, tb, k, 1), r2 = rnd(e.seed, emitter, tb, k, 2);
                float ox = 0, oy = 0;
                if (em.shape == 1) {
                    const float a = radians(em.angle);
                    const float u = (r1 - 0.5f) * em.size1;
                    ox = std::cos(a) * u;
                    oy = -std::sin(a) * u;
                } else if (em.shape == 2) {
                    const float phi = r1 * 2.0f * kPi;
                    const float rho = std::sqrt(r2) * em.size1;
                    ox = std::cos(phi) * rho;
                    oy = std::sin(phi) * rho;
                } else if (em.shape == 3) {
                    ox = (r1 - 0.5f) * em.size1;
                    oy = (r2 - 0.5f) * em.size2;
                }
                if (em.rotation != 0) {
                    const float nx = ox * rc + oy * rs;
                    const float ny = oy * rc - ox * rs;
                    ox = nx;
                    oy = ny;
                }
                x = em.x + ox, y = em.y + oy;
                const float launch = radians(em.direction + em.rotation + (rnd(e.seed, emitter, tb, k, 3) - 0.5f) * em.spread);
                const float speed = em.speedMin + rnd(e.seed, emitter, tb, k, 4) * (em.speedMax - em.speedMin);
                vx = std::cos(launch) * speed, vy = -std::sin(launch) * speed;
            }
            for (int s = done + 1; s <= age && alive; ++s) {
                for (const ParticleForce* f : forces)
                    if (!applyForce(*f, e, emitter, tb, k, s, t + s - 1, loopLen, x, y, vx, vy)) {
                        alive = false;
                        break;
                    }
                if (!alive) break;
                if (em.drag > 1) {
                    vx = vy = 0;
                } else if (em.drag >= 0) {
                    vx *= 1.0f - em.drag;
                    vy *= 1.0f - em.drag;
                }
                x += vx;
                y += vy;
            }
            keep.push_back({t, k, x, y, vx, vy, alive});
            if (alive) live.push_back({x, y, age, cand.life, t});
        }
        std::stable_sort(live.begin(), live.end(), [](const Particle& a, const Particle& b) { return a.born < b.born; });
        if (em.olderOnTop) std::reverse(live.begin(), live.end());

        const uint8_t pal = uint8_t(em.palette & 3);
        const int g = int(em.colors.size());
        const int m = int(em.looks.size());
        for (const Particle& p : live) {
            const int c = em.colors[size_t(std::min(g - 1, p.age * g / p.life))] & 3;
            const float fx = std::floor(float(e.originX) + p.x + 0.5f);
            const float fy = std::floor(float(e.originY) + p.y + 0.5f);
            // Far off the canvas (or thrown to infinity by a wild force): nothing to draw.
            if (!(std::fabs(fx) < 1e6f && std::fabs(fy) < 1e6f)) continue;
            const int px = int(fx), py = int(fy);
            bool wrote = false;
            auto put = [&](int x, int y, int colour) {
                if (colour == 0 || x < 0 || y < 0 || x >= W || y >= H) return;
                const size_t at = size_t(y) * size_t(W) + size_t(x);
                out.colors[at] = uint8_t(colour & 3);
                out.palettes[at] = pal;
                wrote = true;
            };
            ParticleLook look;
            if (m == 0) {
                const float f = float(p.age) / float(p.life);
                look.size = int(std::clamp(std::lround(float(em.sizeEnd - em.sizeStart) * f + float(em.sizeStart)), 1l, 3l));
            } else {
                look = em.looks[size_t(std::min(m - 1, p.age * m / p.life))];
            }
            if (look.kind == 1 && look.shape >= 0 && look.shape < int(e.shapes.size())) {
                const ParticleShape& sh = e.shapes[size_t(look.shape)];
                for (int j = 0; j < sh.h; ++j)
                    for (int i = 0; i < sh.w; ++i) {
                        const size_t idx = size_t(j) * size_t(std::max(sh.w, 0)) + size_t(i);
                        const int v = idx < sh.pixels.size() ? sh.pixels[idx] : 0;
                        if (v == 0) continue;
                        put(px - (sh.w - 1) / 2 + i, py - (sh.h - 1) / 2 + j, look.takeColor ? c : v);
                    }
            } else if (look.size <= 1) {
                put(px, py, c);
            } else if (look.size == 2) {
                put(px, py, c);
                put(px + 1, py, c);
                put(px, py + 1, c);
                put(px + 1, py + 1, c);
            } else {
                put(px, py - 1, c);
                put(px - 1, py, c);
                put(px, py, c);
                put(px + 1, py, c);
                put(px, py + 1, c);
            }
            if (wrote) ++out.count;
        }
    }
    return out;
}

}  // namespace nes
