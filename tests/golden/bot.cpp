/*
 * Plays one whole game by itself, with key presses sent from a callback that runs on the frames
 * shown. When the piece's row jumps back up, a new piece has come: choose_place() tries turns and
 * columns on the game's own globals, rates each resting place with value_of() and keeps the
 * highest as the target. Later frames turn the piece, then move it, then drop it. The trials write
 * to the pit and the current piece, so each function puts back what it changed before the game
 * goes on.
 */
#include "tests/golden/bot.h"

#include "front/hiscores.h"
#include "game/modes.h"
#include "game/pit.h"
#include "platform/headless.h"
#include "platform/scancodes.h"
#include "shell/cycle.h"
#include "shell/random.h"
#include "shell/resources.h"
#include "shell/settings.h"
#include "wire/circuits.h"
#include "wire/connectors.h"

#include <algorithm>
#include <climits>
#include <random>

namespace {

// A piece that has not reached its place after this many frames is let go.
constexpr int PATIENCE_FRAMES = 900;

struct Place {
    int turns = 0; // clockwise; three is one anticlockwise
    int column = 0;
    int rotation = 0;
    CellCode column_cells[3] = {}; // a column's order after its cycles
};

// The range test comes first, so wire_step() is asked only about wire codes; it is given the
// direction two on from `side`, wrapping at four (3 becomes 1).
bool has_connector(CellCode code, Direction side) {
    return code >= WIRE_CROSS && code <= WIRE_LEFT_UP && wire_step(code, (side + 2) % 4) != -1;
}

struct Bot {
    BotPlan plan;
    std::mt19937 dice;
    bool playing = true;
    size_t events_read = 0;
    int frame = 0; // frames of play seen
    int pause_left = 0;
    // INT_MAX makes the first piece's row count as a jump up, so a place is chosen for it at once.
    int last_row = INT_MAX;
    int frames_on_piece = 0;
    bool hold_moves = false; // this piece is moved by holding, not tapping
    Place target;
    bool held[SCAN_CODE_COUNT] = {};

    // `one_in` must be at least 1, which is always true; 12 is true about once in twelve calls.
    // Each call draws from `dice`, so adding or moving one shifts the later choices of a seeded
    // game.
    bool chance(int one_in) { return std::uniform_int_distribution<int>(1, one_in)(dice) == 1; }

    void hold(int scan, bool down) {
        if (held[scan] == down) return;
        if (down)
            headless_press(scan);
        else
            headless_release(scan);
        held[scan] = down;
    }
    void release_all_but(int keep = -1) {
        for (int scan : {game_keys.key_left, game_keys.key_right, game_keys.key_rotate_up,
                         game_keys.key_rotate_down, game_keys.key_drop})
            if (scan != keep) hold(scan, false);
    }

    double value_of(const Piece& p, int column, int row);
    bool next_closes_loop();
    void choose_place();
    bool turned_as_planned() const;
    void on_frame(int presented);
};

// How good it is to let `p` come to rest with its pivot at (column, row).
double Bot::value_of(const Piece& p, int column, int row) {
    const int width = pit_columns();
    // Both ways out put this copy back; the game's real pit must not keep the trial piece.
    const Pit kept = pit;
    double value = 0;
    bool reckless = frame >= plan.reckless_after;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            if (p.cells[y][x] == CELL_EMPTY) continue;
            const int c = column - p.pivot_col + x;
            const int r = row - p.pivot_row + y;
            // A cell above the pit has no row to be written to. The cost outweighs the finds rated
            // below, but the reckless return further down drops it.
            if (r < 0) {
                value -= 1e6;
                continue;
            }
            // A special piece is not written into the pit, so what follows adds the same for every
            // place and the filled neighbours decide, 60 for each side touched.
            if (p.special) {
                for (int d = 0; d < 4; ++d) {
                    const int nc = c + direction_dx[d], nr = r + direction_dy[d];
                    if (nc >= 0 && nc < width && nr >= 0 && nr < PIT_ROWS &&
                        pit.cells[nr][nc] != CELL_EMPTY)
                        value += 60;
                }
                continue;
            }
            pit.cells[r][c] = p.cells[y][x];
            pit.owner[r][c] = INT_MAX;
        }
    // Rows count downwards, so resting at row 3 gives -3 and beats row 10 with -10.
    if (reckless) {
        pit = kept;
        return -row; // up, as fast as it goes
    }
    const bool wire = settings.game_mode != MODE_CLASSIC;
    if (wire) {
        CellList list;
        if (find_circuit(list)) value += 2000 + 20 * list.count();
        list.clear();
        if (find_loop(list))
            value += 1500 + 20 * list.count();
        else if (settings.game_mode == MODE_WIRE && next_closes_loop())
            value += 700; // loops take two pieces or more: set one up

        // Wires that meet, one of them new.
        for (int r = 0; r < PIT_ROWS; ++r)
            for (int c = 0; c < width; ++c) {
                const CellCode a = pit.cells[r][c];
                // Looking only right and down meets each pair once; owner INT_MAX on either cell
                // means the piece being tried made the pair.
                if (c + 1 < width && (pit.owner[r][c] == INT_MAX || pit.owner[r][c + 1] == INT_MAX))
                    if (has_connector(a, DIR_RIGHT) && has_connector(pit.cells[r][c + 1], DIR_LEFT))
                        value += 8;
                if (r + 1 < PIT_ROWS &&
                    (pit.owner[r][c] == INT_MAX || pit.owner[r + 1][c] == INT_MAX))
                    if (has_connector(a, DIR_DOWN) && has_connector(pit.cells[r + 1][c], DIR_UP))
                        value += 8;
            }
    } else {
        for (int r = 0; r < PIT_ROWS; ++r) {
            bool full = true;
            for (int c = 0; c < width && full; ++c) full = pit.cells[r][c] != CELL_EMPTY;
            if (full) value += 800;
        }
    }
    // A low, even pit without covered holes.
    int previous = -1;
    for (int c = 0; c < width; ++c) {
        // An empty column keeps top at PIT_ROWS: height 0 and no holes.
        int top = PIT_ROWS;
        for (int r = 0; r < PIT_ROWS; ++r)
            if (pit.cells[r][c] != CELL_EMPTY) {
                top = r;
                break;
            }
        const int height = PIT_ROWS - top;
        value -= 6 * height;
        // A column of height 4 with two gaps under its top loses 24 for height and 50 for holes;
        // beside a column of height 1 it loses 12 more.
        for (int r = top + 1; r < PIT_ROWS; ++r)
            if (pit.cells[r][c] == CELL_EMPTY) value -= 25;
        if (previous >= 0) value -= 4 * std::abs(height - previous);
        previous = height;
    }
    pit = kept;
    return value;
}

// Whether the next piece, dropped straight down somewhere in some turn,
// would close a loop in the pit as it stands.
bool Bot::next_closes_loop() {
    // value_of() calls this with the trial piece already in the pit. The turning and fitting work
    // on the current piece, so the next one stands in for it until the end.
    const Piece kept_piece = current_piece;
    const int kept_rotation = piece_rotation;
    const int width = pit_columns();
    bool closes = false;
    for (int t = 0; t < 4 && !closes; ++t) {
        current_piece = next_piece;
        piece_rotation = 0;
        for (int k = 0; k < t; ++k) current_mode().rotate(ROTATE_CLOCKWISE);
        for (int c = 0; c < width && !closes; ++c) {
            int r = -4;
            if (!piece_fits(c, r)) continue;
            while (piece_fits(c, r + 1)) ++r;
            const Pit kept = pit;
            bool inside = true;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    if (current_piece.cells[y][x] == CELL_EMPTY) continue;
                    const int pr = r - current_piece.pivot_row + y;
                    // A place that leaves a cell above the pit does not count as closing a loop.
                    if (pr < 0)
                        inside = false;
                    else
                        pit.cells[pr][c - current_piece.pivot_col + x] = current_piece.cells[y][x];
                }
            CellList list;
            closes = inside && find_loop(list);
            pit = kept;
        }
    }
    current_piece = kept_piece;
    piece_rotation = kept_rotation;
    return closes;
}

// A column counts only if the turned piece can slide to it along its present row; it is then
// dropped to its lowest row there and rated. The starting piece is put back before returning, so
// the real piece is changed only by the key presses that follow.
void Bot::choose_place() {
    const GameMode& mode = current_mode();
    const Piece start = current_piece;
    const int start_rotation = piece_rotation;
    // Three cycles bring a column of three back to its first order, so only 0, 1 and 2 differ.
    const int turns = settings.game_mode == MODE_COLUMNS ? 3 : 4;
    double best = -1e18;
    // About one piece in twelve goes to a random reachable place: each place gets a random rating
    // instead of its value.
    bool anywhere = chance(12);
    for (int t = 0; t < turns; ++t) {
        current_piece = start;
        piece_rotation = start_rotation;
        for (int k = 0; k < t; ++k) mode.rotate(ROTATE_CLOCKWISE);
        const Piece shaped = current_piece;
        const int rotation = piece_rotation;
        if (!piece_fits(piece_col, piece_row)) continue;
        for (int c = 0; c < pit_columns(); ++c) {
            bool path = true;
            for (int x = piece_col; path && x != c; x += c > x ? 1 : -1)
                path = piece_fits(x + (c > x ? 1 : -1), piece_row);
            if (!path) continue;
            int r = piece_row;
            while (piece_fits(c, r + 1)) ++r;
            double v = value_of(shaped, c, r);
            if (anywhere) v = std::uniform_real_distribution<double>(0, 1)(dice);
            if (v > best) {
                best = v;
                target.turns = t;
                target.column = c;
                target.rotation = rotation;
                for (int y = 0; y < 3; ++y) target.column_cells[y] = shaped.cells[y][0];
            }
        }
    }
    current_piece = start;
    piece_rotation = start_rotation;
    if (best == -1e18) target = Place{0, piece_col, piece_rotation, {}};
    hold_moves = chance(2);
}

// In columns the cells themselves are compared, so an order reached by either key counts, and
// three equal cells need no turn. A special piece is never turned by the bot.
bool Bot::turned_as_planned() const {
    if (current_piece.special) return true;
    if (settings.game_mode == MODE_COLUMNS) {
        for (int y = 0; y < 3; ++y)
            if (current_piece.cells[y][0] != target.column_cells[y]) return false;
        return true;
    }
    return piece_rotation == target.rotation;
}

void Bot::on_frame(int presented) {
    if (presented == 0) return;
    const std::vector<HeadlessEvent>& events = headless_events();
    // events_read carries on from the last call, so each event is looked at once.
    for (; events_read < events.size(); ++events_read)
        if (events[events_read].kind == HeadlessEvent::SAMPLE &&
            events[events_read].value == RES_SAMPLE_GAME_OVER)
            playing = false;
    if (!playing) {
        // Through the game-over effect; nothing can qualify for the table.
        release_all_but();
        if (presented % 2) headless_tap(SCAN_SPACE);
        return;
    }
    if (pause_left > 0) {
        if (--pause_left == 0) headless_tap(game_keys.key_pause);
        return;
    }
    // Not reached during a pause, so a pause begun at 400 is followed by 401 and cannot begin
    // twice.
    ++frame;
    if (std::find(plan.pauses.begin(), plan.pauses.end(), frame) != plan.pauses.end()) {
        release_all_but();
        headless_tap(game_keys.key_pause);
        pause_left =
            plan.pause_frames / 2 + std::uniform_int_distribution<int>(0, plan.pause_frames)(dice);
        return;
    }
    if (std::find(plan.next_levels.begin(), plan.next_levels.end(), frame) !=
        plan.next_levels.end())
        headless_tap(SCAN_F9);
    // Now and then a key that means nothing in play.
    if (chance(90)) headless_tap(SCAN_A + std::uniform_int_distribution<int>(0, 8)(dice));

    if (piece_row < last_row) {
        choose_place();
        frames_on_piece = 0;
    }
    last_row = piece_row;
    ++frames_on_piece;
    if (frames_on_piece > PATIENCE_FRAMES) {
        release_all_but(game_keys.key_drop);
        hold(game_keys.key_drop, true);
        return;
    }
    const bool reckless = frame >= plan.reckless_after;
    // Turns come before moves because choose_place() tested the sideways path with the piece
    // already turned.
    if (!turned_as_planned()) {
        // The last turn of a cycle is one step the other way, 2 of 3 in columns and 3 of 4
        // elsewhere, so the other key does it in one press.
        const int key = target.turns == (settings.game_mode == MODE_COLUMNS ? 2 : 3)
                            ? game_keys.key_rotate_down
                            : game_keys.key_rotate_up;
        release_all_but(key);
        // Let go, then press again: a fresh press acts at once.
        hold(key, !held[key]);
        return;
    }
    if (piece_col != target.column) {
        const int key = piece_col < target.column ? game_keys.key_right : game_keys.key_left;
        release_all_but(key);
        hold(key, hold_moves ? true : !held[key]);
        return;
    }
    release_all_but(game_keys.key_drop);
    hold(game_keys.key_drop, reckless || chance(plan.drop_one_in));
}

} // namespace

void bot_play(const BotPlan& plan) {
    Bot bot;
    bot.plan = plan;
    bot.dice.seed(plan.dice);
    headless_reset();
    headless_set_frame_limit(2000000);
    settings = Settings{};
    settings.game_mode = plan.game.mode;
    settings.pit_width = plan.game.width;
    settings.start_level = plan.game.start_level;
    settings.slow_mode = plan.game.slow_mode;
    settings.motion_sickness = plan.game.motion_sickness;
    settings.music_on = 0;
    game_keys = GameKeys{};
    game_srand(plan.game.seed);
    // No score can take a row: the game ends with its game-over effect.
    for (auto& mode : high_scores)
        for (HiScore& row : mode) row.score = INT_MAX;
    // The callback refers to the local `bot`, so it must be taken off before this function
    // returns.
    headless_on_frame([&bot](int presented) { bot.on_frame(presented); });
    run_one_game();
    headless_on_frame(nullptr);
    headless_release_all();
}
