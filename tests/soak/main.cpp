// The long soak: soak [games [first]]. Plays the games in a temporary
// directory and prints its figures; exits 1 at the first broken invariant.
#include "tests/soak/player.h"
#include "tests/support/support.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

// Plays the games in batches that add to one SoakFigures, so each printed line totals the run so
// far. When soak_games returns false, that batch's figures are still printed before the loop ends
// and the reason goes to standard error.
int main(int argc, char** argv) {
    const long games = argc > 1 ? std::atol(argv[1]) : 10000;
    const long first = argc > 2 ? std::atol(argv[2]) : 0;
    // atol gives 0 for text without a number, so "soak abc" ends here too.
    if (games <= 0 || first < 0) {
        std::fprintf(stderr, "usage: soak [games [first]]\n");
        return 2;
    }
    start_headless_game();
    ScratchDir dir;

    constexpr long REPORT_EVERY = 1000;
    SoakFigures figures;
    std::string failure;
    const auto start = std::chrono::steady_clock::now();
    bool ok = true;
    for (long done = 0; ok && done < games; done += REPORT_EVERY) {
        // The last batch takes the remainder: 2500 games run as 1000, 1000 and 500.
        const long batch = games - done < REPORT_EVERY ? games - done : REPORT_EVERY;
        ok = soak_games(first + done, batch, figures, failure);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("games %ld  pieces %ld  frames %ld  specials %ld  burns %ld  pauses %ld  high "
                    "scores %ld  "
                    "Esc %ld  capped %ld  top level %d  longest without a lock %d  %.1f s\n",
                    figures.games, figures.pieces, figures.frames, figures.specials, figures.burns,
                    figures.pauses, figures.high_scores, figures.escapes, figures.capped,
                    figures.max_level, figures.longest_without_lock, seconds);
        // A stuck game ends the process through abort or _exit, which may drop buffered output.
        std::fflush(stdout);
    }
    if (!ok) {
        std::fprintf(stderr, "soak: %s\n", failure.c_str());
        return 1;
    }
    return 0;
}
