#include "tests/soak/player.h"

#include "front/hiscores.h"
#include "game/modes.h"
#include "game/pit.h"
#include "platform/headless.h"
#include "platform/scancodes.h"
#include "present/particles.h"
#include "shell/cycle.h"
#include "shell/random.h"
#include "shell/resources.h"
#include "shell/settings.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A game the random player has not ended by this frame is ended with Esc.
constexpr int GAME_FRAME_CAP = 200000;
// A piece at level 1 takes at most 21 rows of 139 frames to come to rest,
// and the player's pauses are short: a game with no lock for this long has
// stopped making progress, and fails.
constexpr int LOCK_BUDGET_FRAMES = 20000;
// A game that has not ended this long after the player began pressing Esc
// never will: the run stops there, with the reason.
constexpr int ESCAPE_BUDGET_FRAMES = 5000;
// A game that stops presenting frames altogether is stopped by the clock.
// The longest games take a few seconds, several times that under the
// sanitizers.
constexpr unsigned GAME_SECONDS = 600;
// Without a pause, a fall or a lock comes at least every drop_delay(1) + 1
// frames (139 at most); this long without one means the game is paused.
constexpr int STALL_FRAMES = 200;
// Sparks alive at once stay far below this; more means the list loops.
constexpr long PARTICLE_WALK_LIMIT = 10000000;
// High scores climb as the run goes on; the built-in table comes back this
// often so that initials entry keeps being played.
constexpr long TABLE_RESET_GAMES = 25;

enum Phase { PLAYING, GAME_OVER };

struct Player {
    SoakGame game{};
    long index = 0;
    std::mt19937 dice;
    SoakFigures* figures = nullptr;
    std::string failure;

    // What the game has done, as read from the double's log.
    size_t events_read = 0;
    Phase phase = PLAYING;
    int locks = 0;         // lock sounds this game: the piece counter's last value
    bool settling = false; // a lock sound heard and no new piece seen since
    bool burned_in_settle = false;
    bool burn_this_frame = false;
    int frames = 0;
    int frames_since_progress = 0;
    int frames_since_lock = 0;

    // What the player is doing.
    bool paused_guess = false;
    int unpause_in = 0;
    bool holding[5] = {};
    bool aiming = false; // this piece is steered to a column, not left to chance
    int target_column = 0;
    int turns_left = 0;
    int entry_frames = 0;
    int entry_wander = 0;
    int frames_escaping = 0;

    bool chance(int one_in) { return std::uniform_int_distribution<int>(1, one_in)(dice) == 1; }
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(dice); }

    void fail(int frame, const char* what, int column = -1, int row = -1);
    void read_log();
    void check_pit(int frame);
    void check_particles(int frame);
    void check_piece(int frame);
    void new_piece_in_play();
    void hold(int k, bool down);
    void random_keys();
    void aim_keys();
    void play_keys();
    void game_over_keys();
    void on_frame(int frame);
};

std::string describe(const SoakGame& g, long index) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "game %ld (mode %d, width %d, start level %d, slow_mode %d, motion_sickness %d, "
                  "music %d, seed %u)",
                  index, g.mode, g.width, g.start_level, g.slow_mode, g.motion_sickness, g.music_on,
                  g.seed);
    return text;
}

std::string pit_picture() {
    std::string out;
    for (int r = 0; r < PIT_ROWS; ++r) {
        char line[PIT_MAX_WIDTH * 8 + 2];
        int n = 0;
        for (int c = 0; c < PIT_MAX_WIDTH; ++c)
            n += std::snprintf(line + n, sizeof line - n, "%3d/%-3d", pit.cells[r][c],
                               pit.owner[r][c]);
        out += line;
        out += '\n';
    }
    return out;
}

void Player::fail(int frame, const char* what, int column, int row) {
    if (!failure.empty()) return;
    char text[300];
    std::snprintf(text, sizeof text, "%s at frame %d, %s", what, frame,
                  describe(game, index).c_str());
    failure = text;
    if (column >= 0) {
        std::snprintf(text, sizeof text, " (cell column %d, row %d)", column, row);
        failure += text;
    }
    std::snprintf(text, sizeof text,
                  "\npiece at column %d row %d, kind %d, special %d; pit (code/owner):\n",
                  piece_col, piece_row, current_piece.kind, current_piece.special);
    failure += text;
    failure += pit_picture();
}

void Player::read_log() {
    const std::vector<HeadlessEvent>& events = headless_events();
    burn_this_frame = false;
    bool progress = false;
    for (; events_read < events.size(); ++events_read) {
        const HeadlessEvent& e = events[events_read];
        if (e.kind != HeadlessEvent::SAMPLE || phase != PLAYING) continue;
        if (e.value == RES_SAMPLE_LOCK) {
            ++locks;
            frames_since_lock = 0;
            settling = true;
            burned_in_settle = false;
            progress = true;
        } else if (e.value == RES_SAMPLE_BURN) {
            burn_this_frame = true;
            burned_in_settle = true;
            ++figures->burns;
        } else if (e.value == RES_SAMPLE_FALL) {
            // A settle plays no fall: a new piece is in play.
            if (settling) {
                ++figures->pieces;
                new_piece_in_play();
            }
            settling = false;
            progress = true;
        } else if (e.value == RES_SAMPLE_GAME_OVER) {
            phase = GAME_OVER;
            settling = false;
        }
    }
    if (progress) {
        frames_since_progress = 0;
        paused_guess = false;
    } else {
        ++frames_since_progress;
    }
}

bool valid_code(CellCode code, int mode) {
    if (code == CELL_EMPTY || code == CELL_BURNING) return true;
    if (mode == MODE_CLASSIC) return code >= CELL_CLASSIC_FIRST && code < CELL_CLASSIC_FIRST + 7;
    // The special block is never stored.
    return code >= WIRE_CROSS && code <= WIRE_LEFT_UP;
}

void Player::check_pit(int frame) {
    const int width = pit_columns();
    for (int r = 0; r < PIT_ROWS; ++r) {
        for (int c = 0; c < PIT_MAX_WIDTH; ++c) {
            const CellCode code = pit.cells[r][c];
            const int owner = pit.owner[r][c];
            if (c >= width && (code != CELL_EMPTY || owner != 0))
                return fail(frame, "a cell outside the pit's width is in use", c, r);
            if (!valid_code(code, game.mode))
                return fail(frame, "a cell holds a code its mode never stores", c, r);
            if (code == CELL_EMPTY && owner != 0)
                return fail(frame, "an empty cell has an owner id", c, r);
            // Ids are piece counters of locks so far, and a lock that overflowed
            // may still have written its cells.
            if (owner < 0 || owner > locks)
                return fail(frame, "an owner id no lock has given", c, r);
            // burn_cells plays the burn sound and sets the cells; the settle shows
            // one frame and collapses them before the next.
            if (code == CELL_BURNING && !burn_this_frame)
                return fail(frame, "a burning cell outside the frame of its burn", c, r);
        }
    }
}

void Player::check_particles(int frame) {
    if ((particle_head == nullptr) != (particle_tail == nullptr))
        return fail(frame, "particle head and tail disagree about an empty list");
    if (!particle_head) return;
    if (particle_tail->next != nullptr) return fail(frame, "the particle tail has a successor");
    long walked = 0;
    const Particle* p = particle_head;
    for (; p != particle_tail; p = p->next) {
        if (!p) return fail(frame, "walking the particles from the head never meets the tail");
        if (++walked > PARTICLE_WALK_LIMIT) return fail(frame, "the particle list loops");
        // Every spark lives 25 updates and the dead leave the front at once.
        if (p->life < 1 || p->life > 25)
            return fail(frame, "a particle with no life left is still listed");
    }
    if (p->life < 1 || p->life > 25)
        return fail(frame, "a particle with no life left is still listed");
}

// Cells of the falling piece as (column, row) through `visit`; false stops.
template <typename F> void for_piece_cells(F visit) {
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if (current_piece.cells[y][x] != CELL_EMPTY)
                if (!visit(piece_col - current_piece.pivot_col + x,
                           piece_row - current_piece.pivot_row + y))
                    return;
}

void Player::check_piece(int frame) {
    if (phase != PLAYING) return; // an overflowing lock leaves its piece over the pit
    const int width = pit_columns();
    if (settling) {
        // Until the settle makes a new piece, the piece shown is the one just
        // locked, all inside the pit (a special block is never stored). A new
        // piece comes in wholly above row 0.
        bool in_pit = false;
        for_piece_cells([&](int, int r) {
            if (r >= 0) in_pit = true;
            return !in_pit;
        });
        if (in_pit && burned_in_settle) {
            for_piece_cells([&](int c, int r) {
                if (c < 0 || c >= width || r < 0 || r >= PIT_ROWS) {
                    fail(frame, "a locked piece lies outside the pit", c, r);
                    return false;
                }
                return true;
            });
            return;
        }
        if (in_pit) return fail(frame, "a new piece starts inside the pit");
        settling = false;
        ++figures->pieces;
        new_piece_in_play();
    }
    bool lies_free = true;
    for_piece_cells([&](int c, int r) {
        if (c < 0 || c >= width || r >= PIT_ROWS) {
            fail(frame, "the falling piece lies outside the pit", c, r);
            return lies_free = false;
        }
        if (r >= 0 && pit.cells[r][c] != CELL_EMPTY) {
            fail(frame, "the falling piece lies on a filled cell", c, r);
            return lies_free = false;
        }
        return true;
    });
    if (lies_free && !piece_fits(piece_col, piece_row))
        fail(frame, "piece_fits disowns the piece where it lies");
}

constexpr int KEY_LEFT = 0, KEY_RIGHT = 1, KEY_TURN_UP = 2, KEY_TURN_DOWN = 3, KEY_DROP = 4;

int game_key(int k) {
    const int keys[5] = {game_keys.key_left, game_keys.key_right, game_keys.key_rotate_up,
                         game_keys.key_rotate_down, game_keys.key_drop};
    return keys[k];
}

void Player::hold(int k, bool down) {
    if (down == holding[k]) return;
    if (down)
        headless_press(game_key(k));
    else
        headless_release(game_key(k));
    holding[k] = down;
}

// Each key let go and pressed again at its own pace: short holds are taps,
// long ones repeat every KEY_REPEAT_FRAMES.
void Player::random_keys() {
    constexpr int press_one_in[5] = {6, 6, 10, 14, 2};
    constexpr int release_one_in[5] = {3, 3, 2, 2, 2};
    for (int k = 0; k < 5; ++k) {
        if (holding[k] && chance(release_one_in[k]))
            hold(k, false);
        else if (!holding[k] && chance(press_one_in[k]))
            hold(k, true);
    }
}

// piece_fits for a piece of the player's own.
bool fits(const Piece& p, int column, int row) {
    const int width = pit_columns();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            if (p.cells[y][x] == CELL_EMPTY) continue;
            const int c = column - p.pivot_col + x;
            const int r = row - p.pivot_row + y;
            if (c < 0 || c >= width || r >= PIT_ROWS) return false;
            if (r >= 0 && pit.cells[r][c] != CELL_EMPTY) return false;
        }
    return true;
}

// The falling piece's shape after `turns` clockwise turns, as the turn keys
// would make it (codes aside, which only the wire settle reads).
Piece turned(int turns) {
    Piece p = current_piece;
    if (p.special || p.kind < 0 || p.kind >= 7 || settings.game_mode == MODE_COLUMNS) return p;
    for (int t = 0; t < turns; ++t) {
        Piece q = p;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) q.cells[x][3 - y] = p.cells[y][x];
        const int rotation = (piece_rotation + t + 1) % 4;
        q.pivot_col = shape_pivots[p.kind][rotation][0];
        q.pivot_row = shape_pivots[p.kind][rotation][1];
        p = q;
    }
    return p;
}

// How well `p` would rest with its pivot at (column, row): deep is good, an
// empty cell left under it is bad.
int resting_value(const Piece& p, int column, int row) {
    int value = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            if (p.cells[y][x] == CELL_EMPTY) continue;
            const int c = column - p.pivot_col + x;
            const int r = row - p.pivot_row + y;
            value += 2 * r;
            const bool own_below = y < 3 && p.cells[y + 1][x] != CELL_EMPTY;
            if (!own_below && r + 1 < PIT_ROWS && r + 1 >= 0 && pit.cells[r + 1][c] == CELL_EMPTY)
                value -= 5;
        }
    return value;
}

struct Aim {
    int turns;
    int column;
};

// The turns and column where the piece would rest best, dropped straight
// down from where it is; now and then anywhere at all.
Aim choose_aim(Player& player, int max_turns) {
    const int width = pit_columns();
    if (player.chance(8)) return {player.pick(0, max_turns), player.pick(0, width - 1)};
    Aim best{0, piece_col};
    int best_value = 0;
    bool found = false;
    for (int t = 0; t <= max_turns; ++t) {
        const Piece p = turned(t);
        if (!fits(p, piece_col, piece_row)) continue;
        for (int c = 0; c < width; ++c) {
            if (!fits(p, c, piece_row)) continue;
            // A piece with no cells would fit all the way down for ever.
            int r = piece_row;
            while (r < PIT_ROWS && fits(p, c, r + 1)) ++r;
            const int value = resting_value(p, c, r);
            if (!found || value > best_value || (value == best_value && player.chance(2))) {
                best = {t, c};
                best_value = value;
                found = true;
            }
        }
    }
    return best;
}

// Most pieces are steered to a column of their own, so the pit fills evenly
// and games last long enough for circuits, lines and special blocks; the
// rest get nothing but random keys.
void Player::new_piece_in_play() {
    aiming = !chance(8);
    const Aim aim = choose_aim(*this, 3);
    turns_left = aim.turns;
    target_column = -1; // chosen again once the turns are done: one may be blocked
    if (current_piece.special) ++figures->specials;
}

// Up and down every other frame is the fastest a key acts; a blocked move
// or turn just keeps the piece where it is, and now and then a random key
// gets in the way.
void Player::aim_keys() {
    if (chance(10)) return random_keys();
    const bool press =
        !holding[KEY_LEFT] && !holding[KEY_RIGHT] && !holding[KEY_TURN_UP] && !holding[KEY_DROP];
    for (int k = 0; k < 5; ++k) hold(k, false);
    if (!press) return;
    if (turns_left > 0) {
        --turns_left;
        hold(KEY_TURN_UP, true);
    } else if (target_column < 0) {
        target_column = choose_aim(*this, 0).column;
    } else if (piece_col < target_column) {
        hold(KEY_RIGHT, true);
    } else if (piece_col > target_column) {
        hold(KEY_LEFT, true);
    } else {
        hold(KEY_DROP, true);
    }
}

void Player::play_keys() {
    if (frames >= GAME_FRAME_CAP || !failure.empty()) {
        // End it: Esc every frame, and a pause key now and then in case the
        // game is paused and swallows it.
        if (frames_escaping == 0 && failure.empty()) ++figures->capped;
        if (++frames_escaping > ESCAPE_BUDGET_FRAMES) {
            std::fprintf(stderr, "soak: %s\nsoak: and the game does not end on Esc\n",
                         failure.empty() ? describe(game, index).c_str() : failure.c_str());
            std::abort();
        }
        headless_release_all();
        headless_tap(frames_escaping % 50 == 0 ? game_keys.key_pause : SCAN_ESC);
        return;
    }

    if (paused_guess) {
        if (--unpause_in <= 0) {
            headless_tap(game_keys.key_pause);
            paused_guess = false;
            frames_since_progress = 0;
        } else if (chance(8)) {
            headless_tap(pick(2, 88)); // swallowed by the pause
        }
        return;
    }
    if (frames_since_progress > STALL_FRAMES) {
        // A pause the player lost count of (its key went in with the buffer
        // cleared, or a random key was the pause key): let go of it now.
        paused_guess = true;
        unpause_in = 1;
        return;
    }

    if (aiming)
        aim_keys();
    else
        random_keys();

    if (chance(1500)) {
        headless_tap(game_keys.key_pause);
        paused_guess = true;
        unpause_in = pick(1, 60);
        ++figures->pauses;
    } else if (chance(400)) {
        headless_tap(SCAN_F9);
    } else if (chance(100000)) {
        headless_tap(SCAN_ESC);
        ++figures->escapes;
    } else if (chance(300)) {
        headless_tap(pick(2, 88)); // anything else, pause and F9 included
    }
}

void Player::game_over_keys() {
    headless_release_all();
    for (bool& h : holding) h = false;
    if (!high_score_entry_active()) {
        // Skip the zoom now and then; otherwise let it run out.
        if (chance(40)) headless_tap(SCAN_SPACE);
        return;
    }
    if (entry_frames++ == 0) entry_wander = pick(0, 12);
    if (entry_frames <= entry_wander) {
        const int choices[5] = {SCAN_LEFT, SCAN_RIGHT, SCAN_SPACE, game_keys.key_drop, SCAN_A};
        headless_tap(choices[pick(0, 4)]);
        return;
    }
    // Then Right and Space in turn: letters fill to three, the cursor lands
    // on '<' or '>', and one of the next few Spaces is on '>'.
    headless_tap(entry_frames % 2 ? SCAN_RIGHT : SCAN_SPACE);
}

void Player::on_frame(int frame) {
    if (frame == 0) return; // an idle in a wait loop
    if (++frames == 1) new_piece_in_play();
    read_log();
    if (phase == PLAYING && ++frames_since_lock > figures->longest_without_lock)
        figures->longest_without_lock = frames_since_lock;
    if (failure.empty() && phase == PLAYING && frames_since_lock > LOCK_BUDGET_FRAMES) {
        char what[100];
        std::snprintf(what, sizeof what,
                      "no piece has come to rest for %d frames: the game makes no progress",
                      LOCK_BUDGET_FRAMES);
        fail(frame, what);
    }
    if (failure.empty()) {
        check_pit(frame);
        check_particles(frame);
        check_piece(frame);
        if (score < 0) fail(frame, "a negative score");
        if (level < game.start_level) fail(frame, "the level fell below the start level");
    }
    if (phase == PLAYING)
        play_keys();
    else
        game_over_keys();
}

} // namespace

SoakGame soak_game(long index) {
    // A stride coprime to the number of combinations visits each once in
    // every SOAK_COMBINATIONS games, in an order that mixes them early.
    const long c = (index % SOAK_COMBINATIONS) * 143 % SOAK_COMBINATIONS;
    SoakGame g{};
    g.mode = int(c % 3);
    g.width = 6 + int(c / 3 % 7);
    g.start_level = 1 + int(c / 21 % 10);
    g.slow_mode = int(c / 210 % 2);
    g.motion_sickness = int(c / 420 % 2);
    g.music_on = int(index / 7 % 2);
    g.seed = unsigned(index) * 2654435761u + 1u;
    return g;
}

namespace {

// The clock's verdict, made before each game: the handler may only write.
char overtime_message[400];

void overtime(int) {
    const ssize_t written = write(2, overtime_message, std::strlen(overtime_message));
    (void)written;
    _exit(1);
}

} // namespace

bool soak_games(long first, long count, SoakFigures& figures, std::string& failure) {
    struct sigaction on_alarm {};
    on_alarm.sa_handler = overtime;
    sigaction(SIGALRM, &on_alarm, nullptr);
    for (long i = first; i < first + count; ++i) {
        Player player;
        player.index = i;
        player.game = soak_game(i);
        player.dice.seed(player.game.seed ^ 0x5eed5eedu);
        player.figures = &figures;
        std::snprintf(overtime_message, sizeof overtime_message,
                      "soak: %s has run for more than %u seconds\n",
                      describe(player.game, i).c_str(), GAME_SECONDS);
        alarm(GAME_SECONDS);

        // The double's log grows with every frame; a fresh one per game.
        headless_reset();
        headless_set_frame_limit(GAME_FRAME_CAP + 100000);
        settings = Settings{};
        settings.game_mode = player.game.mode;
        settings.pit_width = player.game.width;
        settings.start_level = player.game.start_level;
        settings.slow_mode = player.game.slow_mode;
        settings.motion_sickness = player.game.motion_sickness;
        settings.music_on = player.game.music_on;
        game_keys = GameKeys{};
        game_srand(player.game.seed);
        if ((i - first) % TABLE_RESET_GAMES == 0) reset_high_scores();

        headless_on_frame([&player](int frame) { player.on_frame(frame); });
        run_one_game();
        alarm(0);
        headless_on_frame(nullptr);
        player.read_log();
        if (player.phase != GAME_OVER && player.failure.empty())
            player.fail(player.frames, "the game ended without its game-over sound");

        ++figures.games;
        figures.frames += headless_frames();
        if (player.entry_frames > 0) {
            ++figures.high_scores;
            struct stat st {};
            if (player.failure.empty() &&
                (stat(HISCORE_FILE, &st) != 0 || st.st_size != HISCORE_FILE_SIZE))
                player.fail(player.frames, "the score file is not 180 bytes after a save");
        }
        if (level > figures.max_level) figures.max_level = level;
        if (!player.failure.empty()) {
            failure = player.failure;
            return false;
        }
    }
    return true;
}
