// Draws the program's cursors, icons and bitmaps as small plain PNG files.
//   draw_resource_images OUTDIR
// Cursors are 32 x 32 with black strokes outlined in white on transparent
// pixels; icons 32 x 32; bitmaps are sized for the place that shows them.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{

using Draw = std::function<void(cairo_t*)>;

bool Write(const std::string& dir, const std::string& name, int w, int h, const Draw& draw,
           bool opaque)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    if (opaque)
    {
        cairo_set_source_rgb(cr, 0.94, 0.94, 0.94);
        cairo_paint(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    draw(cr);
    cairo_destroy(cr);
    const std::string path = dir + "/" + name;
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    if (!ok)
        std::fprintf(stderr, "%s: cannot write\n", path.c_str());
    return ok;
}

// A path stroked black over a wider white stroke, so it shows on any page.
void Outlined(cairo_t* cr, double width = 1.5)
{
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, width + 2);
    cairo_stroke_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}
void FilledOutlined(cairo_t* cr)
{
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 2);
    cairo_stroke_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_fill(cr);
}

void Arrow(cairo_t* cr)
{
    cairo_move_to(cr, 1, 1);
    cairo_line_to(cr, 1, 21);
    cairo_line_to(cr, 6, 16);
    cairo_line_to(cr, 10, 25);
    cairo_line_to(cr, 13, 24);
    cairo_line_to(cr, 9, 15);
    cairo_line_to(cr, 16, 15);
    cairo_close_path(cr);
    FilledOutlined(cr);
}

// A pen whose tip is at (1, 30), drawn along the diagonal.
void Pen(cairo_t* cr, bool mirrored)
{
    if (mirrored)
    {
        cairo_translate(cr, 32, 0);
        cairo_scale(cr, -1, 1);
    }
    cairo_move_to(cr, 1.5, 30.5);
    cairo_line_to(cr, 4, 22);
    cairo_line_to(cr, 22, 4);
    cairo_line_to(cr, 28, 10);
    cairo_line_to(cr, 10, 28);
    cairo_close_path(cr);
    Outlined(cr, 1.5);
    cairo_move_to(cr, 4, 22);
    cairo_line_to(cr, 10, 28);
    Outlined(cr, 1);
    cairo_move_to(cr, 19, 7);
    cairo_line_to(cr, 25, 13);
    Outlined(cr, 1);
}

void Hand(cairo_t* cr, bool closed)
{
    // Palm and fingers as rounded bars.
    const int fingers = 4;
    for (int i = 0; i < fingers; ++i)
    {
        const double x = 9 + i * 4.5;
        const double top = closed ? 12 : (i == 0 ? 6 : 3 + (i % 2));
        cairo_rectangle(cr, x, top, 4, 16 - top + 4);
    }
    cairo_rectangle(cr, 9, 16, 18, 12);
    if (!closed)
        cairo_rectangle(cr, 4, 15, 6, 4);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
}

void PointingHand(cairo_t* cr)
{
    // Index finger up with its tip at (12, 1).
    cairo_rectangle(cr, 10, 1, 4, 16);
    cairo_rectangle(cr, 10, 13, 14, 14);
    cairo_rectangle(cr, 14, 10, 4, 6);
    cairo_rectangle(cr, 18, 11, 4, 5);
    cairo_rectangle(cr, 5, 16, 5, 4);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
}

void ArrowHead(cairo_t* cr, double x, double y, double dx, double dy)
{
    const double s = 4;
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x - dx * s - dy * s, y - dy * s - dx * s);
    cairo_line_to(cr, x - dx * s + dy * s, y - dy * s + dx * s);
    cairo_close_path(cr);
    FilledOutlined(cr);
}

void DoubleArrow(cairo_t* cr, bool vertical)
{
    if (vertical)
    {
        cairo_move_to(cr, 16, 4);
        cairo_line_to(cr, 16, 28);
        Outlined(cr, 2);
        ArrowHead(cr, 16, 1, 0, -1);
        ArrowHead(cr, 16, 31, 0, 1);
    }
    else
    {
        cairo_move_to(cr, 4, 16);
        cairo_line_to(cr, 28, 16);
        Outlined(cr, 2);
        ArrowHead(cr, 1, 16, -1, 0);
        ArrowHead(cr, 31, 16, 1, 0);
    }
}

void Move(cairo_t* cr)
{
    cairo_move_to(cr, 16, 4);
    cairo_line_to(cr, 16, 28);
    cairo_move_to(cr, 4, 16);
    cairo_line_to(cr, 28, 16);
    Outlined(cr, 2);
    ArrowHead(cr, 16, 1, 0, -1);
    ArrowHead(cr, 16, 31, 0, 1);
    ArrowHead(cr, 1, 16, -1, 0);
    ArrowHead(cr, 31, 16, 1, 0);
}

void StaffLines(cairo_t* cr)
{
    for (int i = 0; i < 5; ++i)
    {
        cairo_move_to(cr, 3, 8.5 + i * 4);
        cairo_line_to(cr, 29, 8.5 + i * 4);
    }
    Outlined(cr, 1);
}

void Magnifier(cairo_t* cr)
{
    cairo_arc(cr, 12, 12, 9, 0, 2 * M_PI);
    Outlined(cr, 2);
    cairo_move_to(cr, 19, 19);
    cairo_line_to(cr, 29, 29);
    Outlined(cr, 3);
    // A cross at the centre of the lens marks the hot spot.
    cairo_move_to(cr, 12.5, 9);
    cairo_line_to(cr, 12.5, 16);
    cairo_move_to(cr, 9, 12.5);
    cairo_line_to(cr, 16, 12.5);
    Outlined(cr, 1);
}

// The zoom cursors: a box whose size grows with the zoom level, centred.
void ZoomBox(cairo_t* cr, int half)
{
    cairo_rectangle(cr, 16.5 - half, 16.5 - half, 2 * half, 2 * half);
    Outlined(cr, 1);
    cairo_move_to(cr, 16.5, 13.5);
    cairo_line_to(cr, 16.5, 19.5);
    cairo_move_to(cr, 13.5, 16.5);
    cairo_line_to(cr, 19.5, 16.5);
    Outlined(cr, 1);
}

void Barline(cairo_t* cr)
{
    StaffLines(cr);
    cairo_move_to(cr, 16.5, 2);
    cairo_line_to(cr, 16.5, 30);
    Outlined(cr, 2);
}

void Lock(cairo_t* cr)
{
    Arrow(cr);
    cairo_rectangle(cr, 18.5, 20.5, 11, 9);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_fill(cr);
    cairo_arc(cr, 24, 20, 3.5, M_PI, 2 * M_PI);
    Outlined(cr, 1.5);
}

// ---- icons and bitmaps ----

void NoteHead(cairo_t* cr, double x, double y, double r, bool filled)
{
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, -0.4);
    cairo_scale(cr, 1.35, 1.0);
    cairo_arc(cr, 0, 0, r, 0, 2 * M_PI);
    cairo_restore(cr);
    if (filled)
        cairo_fill(cr);
    else
    {
        cairo_set_line_width(cr, 1.4);
        cairo_stroke(cr);
    }
}

void ProgramIcon(cairo_t* cr)
{
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 2, 2, 28, 28);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.1, 0.2, 0.5);
    cairo_rectangle(cr, 2.5, 2.5, 27, 27);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (int i = 0; i < 5; ++i)
    {
        cairo_move_to(cr, 4, 9.5 + i * 3);
        cairo_line_to(cr, 28, 9.5 + i * 3);
    }
    cairo_stroke(cr);
    NoteHead(cr, 12, 21.5, 2.2, true);
    cairo_move_to(cr, 14.5, 21);
    cairo_line_to(cr, 14.5, 6);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    NoteHead(cr, 22, 15.5, 2.2, true);
    cairo_move_to(cr, 24.5, 15);
    cairo_line_to(cr, 24.5, 4);
    cairo_stroke(cr);
}

void TextLabel(cairo_t* cr, double x, double y, double size, const char* text)
{
    cairo_select_font_face(cr, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text);
}

void Slider(cairo_t* cr, int w, int h, bool knob, bool pressed)
{
    if (knob)
    {
        cairo_set_source_rgb(cr, pressed ? 0.6 : 0.8, pressed ? 0.6 : 0.8, pressed ? 0.6 : 0.8);
        cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_stroke(cr);
        cairo_move_to(cr, 2, h / 2.0);
        cairo_line_to(cr, w - 2, h / 2.0);
        cairo_stroke(cr);
    }
    else
    {
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        cairo_rectangle(cr, w / 2.0 - 2, 2, 4, h - 4);
        cairo_fill(cr);
    }
}

void PageIcon(cairo_t* cr, int frame)
{
    const double x = frame * 17;
    const bool selected = frame % 2 == 1;
    const bool left = frame == 2 || frame == 3 || frame == 12;
    const bool master = frame >= 12;
    cairo_set_source_rgb(cr, selected ? 0.2 : 1, selected ? 0.3 : 1, selected ? 0.7 : 1);
    cairo_rectangle(cr, x + 2.5, 1.5, 12, 15);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_stroke(cr);
    // The folded corner on the outer side.
    const double cx = left ? x + 2.5 : x + 14.5;
    cairo_move_to(cr, cx, 5.5);
    cairo_line_to(cr, left ? cx + 4 : cx - 4, 1.5);
    cairo_stroke(cr);
    if (master)
        TextLabel(cr, x + 5, 13, 8, "M");
}

void PageArrow(cairo_t* cr, int frame)
{
    const double x = frame * 10;
    const bool next = frame % 2 == 1;
    const bool pressed = frame >= 4;
    cairo_set_source_rgb(cr, pressed ? 0.6 : 0.85, pressed ? 0.6 : 0.85, pressed ? 0.6 : 0.85);
    cairo_rectangle(cr, x + 0.5, 0.5, 9, 11);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, next ? x + 3 : x + 7, 2);
    cairo_line_to(cr, next ? x + 7 : x + 3, 6);
    cairo_line_to(cr, next ? x + 3 : x + 7, 10);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// The note-head strip: 18 cells of 36 pixels, one per note-head kind in
// kind order: slash, X, triangle up and down, square, diamond, circled slash,
// circled X, the hollow triangles, square and diamond, half-note head, rest,
// repeat slash, repeat slashes, figure repeat, measure repeat.
void Slash(cairo_t* cr, double x, double y)
{
    cairo_move_to(cr, x - 7, y + 5);
    cairo_line_to(cr, x - 3, y + 7);
    cairo_line_to(cr, x + 7, y - 5);
    cairo_line_to(cr, x + 3, y - 7);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void Cross(cairo_t* cr, double x, double y, double r)
{
    cairo_move_to(cr, x - r, y - r);
    cairo_line_to(cr, x + r, y + r);
    cairo_move_to(cr, x + r, y - r);
    cairo_line_to(cr, x - r, y + r);
    cairo_stroke(cr);
}

void Triangle(cairo_t* cr, double x, double y, bool up, bool filled)
{
    const double s = up ? 1 : -1;
    cairo_move_to(cr, x - 6, y + 5 * s);
    cairo_line_to(cr, x, y - 5 * s);
    cairo_line_to(cr, x + 6, y + 5 * s);
    cairo_close_path(cr);
    filled ? cairo_fill(cr) : cairo_stroke(cr);
}

void Diamond(cairo_t* cr, double x, double y, bool filled)
{
    cairo_move_to(cr, x, y - 6);
    cairo_line_to(cr, x + 6, y);
    cairo_line_to(cr, x, y + 6);
    cairo_line_to(cr, x - 6, y);
    cairo_close_path(cr);
    filled ? cairo_fill(cr) : cairo_stroke(cr);
}

void Dot(cairo_t* cr, double x, double y)
{
    cairo_arc(cr, x, y, 1.6, 0, 2 * M_PI);
    cairo_fill(cr);
}

void NoteHeadStrip(cairo_t* cr)
{
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1.4);
    for (int k = 0; k < 18; ++k)
    {
        const double x = k * 36 + 18, y = 18;
        switch (k)
        {
        case 0: Slash(cr, x, y); break;
        case 1: Cross(cr, x, y, 5); break;
        case 2: Triangle(cr, x, y, true, true); break;
        case 3: Triangle(cr, x, y, false, true); break;
        case 4: cairo_rectangle(cr, x - 5, y - 5, 10, 10); cairo_fill(cr); break;
        case 5: Diamond(cr, x, y, true); break;
        case 6:
            cairo_arc(cr, x, y, 8, 0, 2 * M_PI);
            cairo_stroke(cr);
            cairo_move_to(cr, x - 5, y + 5);
            cairo_line_to(cr, x + 5, y - 5);
            cairo_stroke(cr);
            break;
        case 7:
            cairo_arc(cr, x, y, 8, 0, 2 * M_PI);
            cairo_stroke(cr);
            Cross(cr, x, y, 4);
            break;
        case 8: Triangle(cr, x, y, true, false); break;
        case 9: Triangle(cr, x, y, false, false); break;
        case 10: cairo_rectangle(cr, x - 5, y - 5, 10, 10); cairo_stroke(cr); break;
        case 11: Diamond(cr, x, y, false); break;
        case 12: NoteHead(cr, x, y, 4.5, false); break;
        case 13: // quarter rest
            cairo_move_to(cr, x - 2, y - 10);
            cairo_line_to(cr, x + 3, y - 4);
            cairo_line_to(cr, x - 2, y + 1);
            cairo_line_to(cr, x + 3, y + 6);
            cairo_curve_to(cr, x - 3, y + 4, x - 3, y + 9, x + 1, y + 11);
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
            cairo_set_line_width(cr, 1.4);
            break;
        case 14: Slash(cr, x, y); break;
        case 15:
            Slash(cr, x - 5, y);
            Slash(cr, x + 5, y);
            break;
        case 16:
            Slash(cr, x, y);
            Dot(cr, x - 7, y - 5);
            Dot(cr, x + 7, y + 5);
            break;
        default:
            Slash(cr, x - 4, y);
            Slash(cr, x + 4, y);
            Dot(cr, x - 11, y - 5);
            Dot(cr, x + 11, y + 5);
            break;
        }
        if (k == 14)
        {
            // A repeat slash sits on a line, as in the score.
            cairo_move_to(cr, x - 12, y + 0.5);
            cairo_line_to(cr, x + 12, y + 0.5);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            cairo_set_line_width(cr, 1.4);
        }
    }
}

void Justify(cairo_t* cr, int mode)
{
    // Lines of text: 0 left, 1 centred, 2 full, 3 right.
    const double widths[4] = {16, 11, 14, 9};
    for (int i = 0; i < 4; ++i)
    {
        const double w = mode == 2 ? 16 : widths[i];
        const double x = mode == 0 || mode == 2 ? 2 : mode == 1 ? 10 - w / 2 : 18 - w;
        cairo_move_to(cr, x, 3.5 + i * 4);
        cairo_line_to(cr, x + w, 3.5 + i * 4);
    }
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

void LineSample(cairo_t* cr, int kind, double width)
{
    cairo_set_line_width(cr, width);
    if (kind == 1)
    {
        const double dots[] = {width, 2 * width};
        cairo_set_dash(cr, dots, 2, 0);
    }
    else if (kind == 2)
    {
        const double dashes[] = {6, 3};
        cairo_set_dash(cr, dashes, 2, 0);
    }
    if (kind == 3)
    {
        cairo_move_to(cr, 2, 8);
        for (int x = 2; x <= 46; ++x)
            cairo_line_to(cr, x, 8 + 3 * std::sin((x - 2) * M_PI / 4));
    }
    else
    {
        cairo_move_to(cr, 2, 8);
        cairo_line_to(cr, 46, 8);
    }
    cairo_stroke(cr);
}

void TransportIcon(cairo_t* cr, int which)
{
    switch (which)
    {
    case 0: // play
        cairo_move_to(cr, 10, 7);
        cairo_line_to(cr, 25, 16);
        cairo_line_to(cr, 10, 25);
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, 0, 0.45, 0);
        cairo_fill(cr);
        break;
    case 1: // pause
        cairo_rectangle(cr, 9, 8, 5, 16);
        cairo_rectangle(cr, 18, 8, 5, 16);
        cairo_fill(cr);
        break;
    case 2: // stop
        cairo_rectangle(cr, 9, 9, 14, 14);
        cairo_fill(cr);
        break;
    default: // record
        cairo_arc(cr, 16, 16, 7, 0, 2 * M_PI);
        cairo_set_source_rgb(cr, 0.8, 0, 0);
        cairo_fill(cr);
        break;
    }
}

void Speaker(cairo_t* cr, bool muted)
{
    cairo_move_to(cr, 3, 7);
    cairo_line_to(cr, 7, 7);
    cairo_line_to(cr, 12, 3);
    cairo_line_to(cr, 12, 17);
    cairo_line_to(cr, 7, 13);
    cairo_line_to(cr, 3, 13);
    cairo_close_path(cr);
    cairo_fill(cr);
    if (muted)
    {
        cairo_set_source_rgb(cr, 0.8, 0, 0);
        cairo_move_to(cr, 14, 6);
        cairo_line_to(cr, 19, 14);
        cairo_move_to(cr, 19, 6);
        cairo_line_to(cr, 14, 14);
    }
    else
    {
        cairo_arc(cr, 12, 10, 4, -0.8, 0.8);
        cairo_new_sub_path(cr);
        cairo_arc(cr, 12, 10, 7, -0.8, 0.8);
    }
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

struct Image
{
    std::string file;
    int width;
    int height;
    bool opaque;
    Draw draw;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: draw_resource_images OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<Image> images = {
        {"arrow.png", 32, 32, false, Arrow},
        {"pen.png", 32, 32, false, [](cairo_t* cr) { Pen(cr, false); }},
        {"pen_mirror.png", 32, 32, false, [](cairo_t* cr) { Pen(cr, true); }},
        {"pen_alt.png", 32, 32, false, [](cairo_t* cr) {
             Pen(cr, false);
             cairo_rectangle(cr, 22.5, 24.5, 7, 5);
             Outlined(cr, 1);
         }},
        {"pen_alt_mirror.png", 32, 32, false, [](cairo_t* cr) {
             Pen(cr, true);
             cairo_rectangle(cr, 22.5, 24.5, 7, 5);
             Outlined(cr, 1);
         }},
        {"hand_point.png", 32, 32, false, PointingHand},
        {"hand_grab.png", 32, 32, false, [](cairo_t* cr) { Hand(cr, true); }},
        {"move.png", 32, 32, false, Move},
        {"size_ns.png", 32, 32, false, [](cairo_t* cr) { DoubleArrow(cr, true); }},
        {"size_we.png", 32, 32, false, [](cairo_t* cr) { DoubleArrow(cr, false); }},
        {"staff_lines.png", 32, 32, false, StaffLines},
        {"zoom.png", 32, 32, false, Magnifier},
        {"barline.png", 32, 32, false, Barline},
        {"locked.png", 32, 32, false, Lock},
        {"icon_program.png", 32, 32, false, ProgramIcon},
        {"icon_mixer.png", 32, 32, false, [](cairo_t* cr) {
             for (int i = 0; i < 3; ++i)
             {
                 cairo_move_to(cr, 8.5 + i * 8, 4);
                 cairo_line_to(cr, 8.5 + i * 8, 28);
                 cairo_stroke(cr);
                 cairo_rectangle(cr, 5 + i * 8, 8 + i * 6, 7, 4);
                 cairo_fill(cr);
             }
         }},
        {"icon_palette.png", 32, 32, false, [](cairo_t* cr) {
             for (int r = 0; r < 3; ++r)
                 for (int c = 0; c < 3; ++c)
                 {
                     cairo_rectangle(cr, 3.5 + c * 9, 3.5 + r * 9, 8, 8);
                     cairo_stroke(cr);
                 }
             NoteHead(cr, 7.5, 8, 2, true);
         }},
        {"icon_score.png", 32, 32, false, [](cairo_t* cr) {
             cairo_set_source_rgb(cr, 1, 1, 1);
             cairo_rectangle(cr, 5, 2, 22, 28);
             cairo_fill_preserve(cr);
             cairo_set_source_rgb(cr, 0, 0, 0);
             cairo_stroke(cr);
             for (int s = 0; s < 2; ++s)
                 for (int i = 0; i < 5; ++i)
                 {
                     cairo_move_to(cr, 7, 6.5 + s * 12 + i * 2);
                     cairo_line_to(cr, 25, 6.5 + s * 12 + i * 2);
                 }
             cairo_stroke(cr);
         }},
        {"icon_play.png", 32, 32, false, [](cairo_t* cr) { TransportIcon(cr, 0); }},
        {"icon_pause.png", 32, 32, false, [](cairo_t* cr) { TransportIcon(cr, 1); }},
        {"icon_stop.png", 32, 32, false, [](cairo_t* cr) { TransportIcon(cr, 2); }},
        {"icon_record.png", 32, 32, false, [](cairo_t* cr) { TransportIcon(cr, 3); }},
        {"note_heads.png", 18 * 36, 36, true, NoteHeadStrip},
        {"help_button.png", 20, 20, true, [](cairo_t* cr) {
             cairo_rectangle(cr, 0.5, 0.5, 19, 19);
             cairo_stroke(cr);
             TextLabel(cr, 5, 15, 14, "?");
         }},
        {"mixer_slider_track.png", 16, 100, true, [](cairo_t* cr) { Slider(cr, 16, 100, false, false); }},
        {"mixer_slider_knob.png", 16, 8, true, [](cairo_t* cr) { Slider(cr, 16, 8, true, false); }},
        {"mixer_slider_knob_pressed.png", 16, 8, true, [](cairo_t* cr) { Slider(cr, 16, 8, true, true); }},
        {"mixer_speaker.png", 20, 20, true, [](cairo_t* cr) { Speaker(cr, false); }},
        {"mixer_speaker_muted.png", 20, 20, true, [](cairo_t* cr) { Speaker(cr, true); }},
        {"mixer_meter.png", 8, 100, true, [](cairo_t* cr) {
             for (int i = 0; i < 12; ++i)
             {
                 cairo_set_source_rgb(cr, i < 3 ? 0.8 : 0.1, i < 3 ? 0.1 : 0.6, 0.1);
                 cairo_rectangle(cr, 1, 2 + i * 8, 6, 6);
                 cairo_fill(cr);
             }
         }},
        {"page_icons.png", 14 * 17, 18, true, [](cairo_t* cr) {
             for (int f : {0, 1, 2, 3, 12, 13})
                 PageIcon(cr, f);
         }},
        {"page_arrows.png", 60, 12, true, [](cairo_t* cr) {
             for (int f : {0, 1, 4, 5})
                 PageArrow(cr, f);
         }},
        {"preview_page.png", 60, 80, true, [](cairo_t* cr) {
             cairo_set_source_rgb(cr, 1, 1, 1);
             cairo_rectangle(cr, 5, 5, 50, 70);
             cairo_fill_preserve(cr);
             cairo_set_source_rgb(cr, 0, 0, 0);
             cairo_stroke(cr);
             for (int s = 0; s < 4; ++s)
             {
                 cairo_rectangle(cr, 10, 15 + s * 14, 40, 6);
                 cairo_stroke(cr);
             }
         }},
        {"preview_left.png", 60, 80, true, [](cairo_t* cr) {
             cairo_rectangle(cr, 5.5, 5.5, 50, 70);
             cairo_stroke(cr);
             cairo_rectangle(cr, 8, 10, 40, 60);
             cairo_fill(cr);
         }},
        {"preview_right.png", 60, 80, true, [](cairo_t* cr) {
             cairo_rectangle(cr, 5.5, 5.5, 50, 70);
             cairo_stroke(cr);
             cairo_rectangle(cr, 13, 10, 40, 60);
             cairo_fill(cr);
         }},
        {"splash.png", 320, 160, true, [](cairo_t* cr) {
             cairo_set_source_rgb(cr, 1, 1, 1);
             cairo_paint(cr);
             cairo_set_source_rgb(cr, 0.1, 0.2, 0.5);
             cairo_rectangle(cr, 0.5, 0.5, 319, 159);
             cairo_stroke(cr);
             for (int i = 0; i < 5; ++i)
             {
                 cairo_move_to(cr, 20, 100.5 + i * 6);
                 cairo_line_to(cr, 300, 100.5 + i * 6);
             }
             cairo_stroke(cr);
             TextLabel(cr, 20, 70, 36, "Velmora");
         }},
        {"text_quickfont.png", 16, 16, true, [](cairo_t* cr) { TextLabel(cr, 3, 13, 13, "Q"); }},
        {"text_wordfont.png", 16, 16, true, [](cairo_t* cr) { TextLabel(cr, 2, 13, 13, "W"); }},
        {"justify_left.png", 20, 18, true, [](cairo_t* cr) { Justify(cr, 0); }},
        {"justify_centre.png", 20, 18, true, [](cairo_t* cr) { Justify(cr, 1); }},
        {"justify_full.png", 20, 18, true, [](cairo_t* cr) { Justify(cr, 2); }},
        {"justify_right.png", 20, 18, true, [](cairo_t* cr) { Justify(cr, 3); }},
        {"line_dashed.png", 48, 16, true, [](cairo_t* cr) { LineSample(cr, 2, 1.5); }},
        {"line_dotted.png", 48, 16, true, [](cairo_t* cr) { LineSample(cr, 1, 1.5); }},
        {"line_wavy.png", 48, 16, true, [](cairo_t* cr) { LineSample(cr, 3, 1.5); }},
        {"line_solid.png", 48, 16, true, [](cairo_t* cr) { LineSample(cr, 0, 1); }},
        {"line_width2.png", 48, 16, true, [](cairo_t* cr) { LineSample(cr, 0, 2); }},
        {"line_width3.png", 48, 16, true, [](cairo_t* cr) { LineSample(cr, 0, 3); }},
        {"line_width4.png", 48, 16, true, [](cairo_t* cr) { LineSample(cr, 0, 4); }},
    };
    // The zoom box cursors, smallest box for the lowest zoom.
    for (int i = 0; i < 15; ++i)
        images.push_back({"zoom_box_" + std::to_string(i) + ".png", 32, 32, false,
                          [i](cairo_t* cr) { ZoomBox(cr, 2 + i); }});
    for (const Image& image : images)
        if (!Write(dir, image.file, image.width, image.height, image.draw, image.opaque))
            return 1;
    return 0;
}
