// Draws the program's cursors, icons and bitmaps as small plain PNG files.
//   draw_resource_images OUTDIR MUSICFONT
// Cursors are 32 x 32 with black strokes outlined in white on transparent
// pixels; icons 32 x 32; bitmaps are sized for the place that shows them.
// Pictures of music signs are drawn with the program's music font
// (MUSICFONT, the built "Tremola" file).
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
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
    // A new image surface starts out fully transparent, so without the opaque flag the undrawn
    // pixels stay see-through. The flag only lays a light grey ground under the drawing; the pixel
    // format is the same in both cases.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    if (opaque)
    {
        cairo_set_source_rgb(cr, 0.94, 0.94, 0.94);
        cairo_paint(cr);
    }
    // Drawing functions may count on this starting state: black source, line width 1, empty path.
    // Several of them set no colour of their own and would change if this did.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    draw(cr);
    // The context goes first, while the surface keeps the pixels until the file is written and is
    // then released on success and failure alike.
    cairo_destroy(cr);
    const std::string path = dir + "/" + name;
    // Cairo objects carry their errors inside them, so a surface that could not be created also
    // shows up here as a failed write.
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    if (!ok)
        std::fprintf(stderr, "%s: cannot write\n", path.c_str());
    return ok;
}

// A path stroked black over a wider white stroke, so it shows on any page.
void Outlined(cairo_t* cr, double width = 1.5)
{
    // The order matters: the wide white stroke goes down first and keeps the path, then the
    // narrower black one covers its middle and clears the path. With width 1.5 the white is 3.5
    // wide, which leaves a rim of 1 pixel on either side. On return the source is black and the
    // line width is the one passed in.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, width + 2);
    cairo_stroke_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}
void FilledOutlined(cairo_t* cr)
{
    // The white stroke of width 2 lies half inside and half outside the edge. The black fill then
    // covers the inner half, so a rim of 1 pixel remains around the shape. The fill also clears
    // the path, so a caller can start the next shape at once.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 2);
    cairo_stroke_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_fill(cr);
}

void Arrow(cairo_t* cr)
{
    // The tip lies at (1, 1) rather than (0, 0) so that the white rim along the left side, 1 pixel
    // wide, still falls inside the image. The lock cursor and the pointer tool glyph draw this
    // same outline, so a change here alters them too.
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
        // Together these map x to 32 - x, so the tip moves from 1.5 to 30.5. The mapping stays in
        // force after the return: the small box that the alternate pen adds at x 22.5 to 29.5
        // lands at 2.5 to 9.5 in the mirrored image.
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
    // The bars start at x 9, 13.5, 18 and 22.5. Open fingers have their tops at 6, 4, 3 and 4,
    // closed ones at 12. The height 16 - top + 4 puts the lower end at y 20 in both cases, 4
    // pixels into the palm, so no gap can open between them.
    for (int i = 0; i < fingers; ++i)
    {
        const double x = 9 + i * 4.5;
        const double top = closed ? 12 : (i == 0 ? 6 : 3 + (i % 2));
        cairo_rectangle(cr, x, top, 4, 16 - top + 4);
    }
    cairo_rectangle(cr, 9, 16, 18, 12);
    if (!closed)
        cairo_rectangle(cr, 4, 15, 6, 4);
    // The bars and the palm form one path. The white fill covers their union, since the rectangles
    // turn the same way and the default winding rule keeps overlaps filled. The stroke then traces
    // every rectangle, which also draws the lines between the fingers.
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
    // The palm starts at y 13, inside the finger that runs down to 17, and the knuckles overlap it
    // in the same way. As in Hand, one white fill and one stroke over the whole path give the
    // picture its inner lines.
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
    // (x, y) is the tip and (dx, dy) the unit direction it points in. The two base corners lie 4
    // back and 4 to either side: the tip (16, 1) with direction (0, -1) gives the corners (20, 5)
    // and (12, 5). The sideways step is square to the direction only along an axis, and the
    // callers pass axis directions only.
    const double s = 4;
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x - dx * s - dy * s, y - dy * s - dx * s);
    cairo_line_to(cr, x - dx * s + dy * s, y - dy * s + dx * s);
    cairo_close_path(cr);
    FilledOutlined(cr);
}

void DoubleArrow(cairo_t* cr, bool vertical)
{
    // The shaft ends at 4 and 28, inside the heads, which reach from 1 to 5 and from 27 to 31.
    // Because the heads are drawn after it, they cover the shaft's blunt ends and their rims.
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
    // Both shafts go into one path, so both white strokes are laid before any black one. Outlined
    // one after the other, the second shaft's white rim would cut through the first at the
    // crossing.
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
    // The half-pixel offset centres a line of width 1 on a pixel row, so it stays sharp instead of
    // spreading over two grey rows. The lines sit at 8.5 to 24.5; with their white rims they are 3
    // pixels wide, which leaves one transparent row between neighbours.
    for (int i = 0; i < 5; ++i)
    {
        cairo_move_to(cr, 3, 8.5 + i * 4);
        cairo_line_to(cr, 29, 8.5 + i * 4);
    }
    Outlined(cr, 1);
}

void Magnifier(cairo_t* cr)
{
    // The lens must be stroked before the handle is started, and the cross comes last so that its
    // rim lies over the empty lens. The tool-bar's zoom glyph draws this at half size.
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
    // The box is centred on pixel (16, 16): half 2 gives edges at 14.5 and 18.5. The plus in the
    // middle has a fixed reach of 3, so it sticks out of the smallest box and lies inside the
    // larger ones.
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
    // The staff goes first, so that the barline's white rim cuts the staff lines and sets the bar
    // off from them.
    StaffLines(cr);
    cairo_move_to(cr, 16.5, 2);
    cairo_line_to(cr, 16.5, 30);
    Outlined(cr, 2);
}

void Lock(cairo_t* cr)
{
    // The lock's body covers the lower right corner, clear of the arrow's tip. It is filled
    // without a rim.
    Arrow(cr);
    cairo_rectangle(cr, 18.5, 20.5, 11, 9);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_fill(cr);
    // Cairo's angles grow clockwise on screen, since y points down, so the arc from pi to 2 pi
    // runs over the top, from (20.5, 20) through (24, 16.5) to (27.5, 20). The fill before it has
    // emptied the path; otherwise a line would join the old point to the arc.
    cairo_arc(cr, 24, 20, 3.5, M_PI, 2 * M_PI);
    Outlined(cr, 1.5);
}

// ---- icons and bitmaps ----

void NoteHead(cairo_t* cr, double x, double y, double r, bool filled)
{
    // The circle is built under a turned and stretched matrix and becomes a tilted oval, 1.35
    // times as long as it is high. The restore comes before the fill or stroke: the path survives
    // it, while the pen gets its even width back. Without that, the outline of a hollow head would
    // be thicker at its ends.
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
        // This width is still set after the return, so a caller that strokes next has to set its
        // own.
        cairo_set_line_width(cr, 1.4);
        cairo_stroke(cr);
    }
}

void ProgramIcon(cairo_t* cr)
{
    // A white page with a blue frame comes first, then the staff, then the notes on top. The lines
    // lie at 9.5 to 21.5 in steps of 3, so the first head sits on the bottom line and the second,
    // at 15.5, on the middle one. The stems start inside the right edge of their heads, which
    // hides the joint.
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
    // (x, y) is the left end of the base line, not the middle of the text as in Label. The text
    // takes the current source colour; the face and size stay set in the context.
    cairo_select_font_face(cr, "Liberation Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text);
}

// A raised button face in a cell of a strip; pressed faces are sunk and
// darker, and their contents move one pixel.
void ButtonFace(cairo_t* cr, double x, double w, double h, bool pressed)
{
    // The light falls from the top left: a raised face has a white top and left edge and a dark
    // bottom and right edge, and a pressed one swaps them. Only the face is drawn here. The shift
    // of the contents is up to the callers: play, stop and setup add it as d.
    const double face = pressed ? 0.72 : 0.86;
    cairo_set_source_rgb(cr, face, face, face);
    cairo_rectangle(cr, x, 0, w, h);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, pressed ? 0.3 : 1, pressed ? 0.3 : 1, pressed ? 0.3 : 1);
    cairo_move_to(cr, x + 0.5, h - 0.5);
    cairo_line_to(cr, x + 0.5, 0.5);
    cairo_line_to(cr, x + w - 0.5, 0.5);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, pressed ? 1 : 0.3, pressed ? 1 : 0.3, pressed ? 1 : 0.3);
    cairo_move_to(cr, x + w - 0.5, 0.5);
    cairo_line_to(cr, x + w - 0.5, h - 0.5);
    cairo_line_to(cr, x + 0.5, h - 0.5);
    cairo_stroke(cr);
    // Callers draw their marks straight after this and rely on the black source and on the width
    // of 1.
    cairo_set_source_rgb(cr, 0, 0, 0);
}

// PLAY: a triangle (green while playing), two bars beside it when paused.
void PlayCell(cairo_t* cr, int cell)
{
    // The six cells are pairs of raised and pressed for three states. Cell 3 is state 3 / 2 = 1,
    // pressed: it starts at x 168, its triangle is green, and its contents are moved by one pixel
    // down and right.
    const int state = cell / 2;
    const bool pressed = cell % 2 == 1;
    const double x = cell * 56.0, d = pressed ? 1 : 0;
    ButtonFace(cr, x, 56, 24, pressed);
    cairo_move_to(cr, x + 22 + d, 5 + d);
    cairo_line_to(cr, x + 35 + d, 12 + d);
    cairo_line_to(cr, x + 22 + d, 19 + d);
    cairo_close_path(cr);
    if (state == 1)
        cairo_set_source_rgb(cr, 0, 0.6, 0);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // In this state the triangle stays black and the two bars are amber. The amber is still set on
    // return, but ButtonFace sets its own colours and then black at the start of the next cell.
    if (state == 2)
    {
        cairo_set_source_rgb(cr, 0.8, 0.5, 0);
        cairo_rectangle(cr, x + 39 + d, 6 + d, 3, 12);
        cairo_rectangle(cr, x + 44 + d, 6 + d, 3, 12);
        cairo_fill(cr);
    }
}

// STOP: a square.
void StopCell(cairo_t* cr, int cell)
{
    // Cell 0 is raised and cell 1 pressed. The square of 12 starts at (22, 6), which centres it in
    // the 56 x 24 face before the pressed shift is added.
    const bool pressed = cell == 1;
    const double x = cell * 56.0, d = pressed ? 1 : 0;
    ButtonFace(cr, x, 56, 24, pressed);
    cairo_rectangle(cr, x + 22 + d, 6 + d, 12, 12);
    cairo_fill(cr);
}

// Setup: three sliders on their rails.
void SetupCell(cairo_t* cr, int cell)
{
    const bool pressed = cell == 1;
    const double x = cell * 42.0, d = pressed ? 1 : 0;
    ButtonFace(cr, x, 42, 18, pressed);
    for (int i = 0; i < 3; ++i)
    {
        // The rails stand at 14.5, 20.5 and 26.5 in the cell. The term (i * 5) % 8 gives 0, 5 and
        // 2, so the knobs start at heights 5, 10 and 7 and the sliders look set to different
        // values.
        const double rx = x + 14.5 + i * 6 + d;
        cairo_move_to(cr, rx, 3 + d);
        cairo_line_to(cr, rx, 15 + d);
        cairo_stroke(cr);
        cairo_rectangle(cr, rx - 2, 5 + ((i * 5) % 8) + d, 4, 3);
        cairo_fill(cr);
    }
}

// Solo and mute: a lamp of 12 pixels, lit yellow (solo) or red (mute),
// with an S or an M drawn in strokes.
void ToggleCell(cairo_t* cr, int cell, bool solo)
{
    // The cell order differs from the play strip: 0 is off, 1 is lit, 2 is pressed. There is no
    // cell that is both lit and pressed, and the letter does not move in the pressed cell.
    const bool pressed = cell == 2, on = cell == 1;
    const double x = cell * 12.0;
    ButtonFace(cr, x, 12, 12, pressed);
    if (on)
    {
        if (solo)
            cairo_set_source_rgb(cr, 1, 0.85, 0);
        else
            cairo_set_source_rgb(cr, 0.9, 0.1, 0.1);
        // The lamp leaves the outermost pixel free on each side, so the light and dark edges of
        // the button face stay visible around it.
        cairo_rectangle(cr, x + 1, 1, 10, 10);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
    }
    cairo_set_line_width(cr, 1.3);
    if (solo)
    {
        cairo_move_to(cr, x + 9, 2.5);
        cairo_line_to(cr, x + 3, 2.5);
        cairo_line_to(cr, x + 3, 6);
        cairo_line_to(cr, x + 9, 6);
        cairo_line_to(cr, x + 9, 9.5);
        cairo_line_to(cr, x + 3, 9.5);
    }
    else
    {
        cairo_move_to(cr, x + 2.5, 10);
        cairo_line_to(cr, x + 2.5, 2.5);
        cairo_line_to(cr, x + 6, 7);
        cairo_line_to(cr, x + 9.5, 2.5);
        cairo_line_to(cr, x + 9.5, 10);
    }
    cairo_stroke(cr);
}

// A page of 15 x 22 pixels with its outer top corner folded, drawn with
// hard edges so that the icon's inside can be flood-filled up to the black
// outline; selected frames have a double outline, master pages a dark inside
// for their white letter.
void PageIcon(cairo_t* cr, int frame)
{
    // A frame number picks the picture: 0 and 1 are a right page plain and selected, 2 and 3 a
    // left page plain and selected, 12 and 13 the left and right master pages. Frames are 17
    // pixels apart and the page takes up 15 of them, so neighbours do not touch.
    const double x = frame * 17;
    const bool selected = frame % 2 == 1 && frame < 12;
    const bool left = frame == 2 || frame == 3 || frame == 12;
    const bool master = frame >= 12;
    cairo_save(cr);
    // Without antialiasing the edge pixels are either full black or full inside colour, and a
    // flood fill stops cleanly at them. The setting is undone by the restore at the end, together
    // with the line width.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1);
    const double l = x + 1.5, r = x + 15.5, t = 0.5, b = 21.5, fold = 4;
    const auto outline = [&](double inset)
    {
        // Builds the closed page shape anew, moved inward by inset on all sides. The folded corner
        // is the top left one on a left page and the top right one on a right page. The cut moves
        // with the inset, so a second outline at inset 1 runs parallel to the first there as well.
        cairo_new_path(cr);
        if (left)
        {
            cairo_move_to(cr, l + inset + fold, t + inset);
            cairo_line_to(cr, r - inset, t + inset);
            cairo_line_to(cr, r - inset, b - inset);
            cairo_line_to(cr, l + inset, b - inset);
            cairo_line_to(cr, l + inset, t + inset + fold);
        }
        else
        {
            cairo_move_to(cr, l + inset, t + inset);
            cairo_line_to(cr, r - inset - fold, t + inset);
            cairo_line_to(cr, r - inset, t + inset + fold);
            cairo_line_to(cr, r - inset, b - inset);
            cairo_line_to(cr, l + inset, b - inset);
        }
        cairo_close_path(cr);
    };
    outline(0);
    if (master)
        cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
    else
        cairo_set_source_rgb(cr, 1, 1, 1);
    // Filling before stroking keeps the outline whole, since the fill reaches to the middle of the
    // line. The path is kept so that the stroke can use it again.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_stroke(cr);
    if (selected)
    {
        // The second ring is drawn one pixel further in and touches the first, which makes the
        // outline two pixels thick.
        outline(1);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void PageArrow(cairo_t* cr, int frame)
{
    // Odd frames point right and even ones left, and frames from 4 on are pressed and darker.
    // Frame 5 is therefore the pressed right arrow, from x 50 on. The caller draws 0, 1, 4 and 5;
    // the space of 2 and 3 keeps the plain ground.
    const double x = frame * 10;
    const bool next = frame % 2 == 1;
    const bool pressed = frame >= 4;
    cairo_set_source_rgb(cr, pressed ? 0.6 : 0.85, pressed ? 0.6 : 0.85, pressed ? 0.6 : 0.85);
    cairo_rectangle(cr, x + 0.5, 0.5, 9, 12);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // The two x values swap with the direction: a right arrow has its base at x + 3 and its tip at
    // x + 7, a left arrow the other way round. The heights are the same for both.
    cairo_move_to(cr, next ? x + 3 : x + 7, 2.5);
    cairo_line_to(cr, next ? x + 7 : x + 3, 6.5);
    cairo_line_to(cr, next ? x + 3 : x + 7, 10.5);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// The note-head strip: 18 cells of 36 pixels, one per note-head kind in
// kind order: slash, X, triangle up and down, square, diamond, circled slash,
// circled X, the hollow triangles, square and diamond, half-note head, rest,
// repeat slash, repeat slashes, figure repeat, measure repeat.
void Slash(cairo_t* cr, double x, double y)
{
    // (x, y) is the centre of a slanted bar that reaches 7 to each side and 7 up and down. Two of
    // them 8 or 10 pixels apart, as in the repeat cells, overlap in width but stay apart as
    // parallel strokes.
    cairo_move_to(cr, x - 7, y + 5);
    cairo_line_to(cr, x - 3, y + 7);
    cairo_line_to(cr, x + 7, y - 5);
    cairo_line_to(cr, x + 3, y - 7);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void Cross(cairo_t* cr, double x, double y, double r)
{
    // Uses whatever line width and colour the caller has set: 1.4 in the note-head strip, 2 and
    // red for the delete glyph.
    cairo_move_to(cr, x - r, y - r);
    cairo_line_to(cr, x + r, y + r);
    cairo_move_to(cr, x + r, y - r);
    cairo_line_to(cr, x - r, y + r);
    cairo_stroke(cr);
}

void Triangle(cairo_t* cr, double x, double y, bool up, bool filled)
{
    // The sign mirrors the shape about y: pointing up, the base is at y + 5 and the apex at y - 5;
    // pointing down, the other way round. The hollow form takes the caller's line width.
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
    // The position of a cell is its meaning, so a new kind must go at the end or the cells after
    // it change places. Cell 3, for example, is centred at x = 3 * 36 + 18 = 126. The width of 1.4
    // set here serves the hollow shapes, so a case that changes it has to put it back.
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
            // The circle is stroked on its own before the line inside begins. The mark reaches 5
            // pixels along each axis, about 7.1 from the centre, and so stays within the radius of
            // 8.
            cairo_arc(cr, x, y, 8, 0, 2 * M_PI);
            cairo_stroke(cr);
            cairo_move_to(cr, x - 5, y + 5);
            cairo_line_to(cr, x + 5, y - 5);
            cairo_stroke(cr);
            break;
        case 7:
            cairo_arc(cr, x, y, 8, 0, 2 * M_PI);
            cairo_stroke(cr);
            // An arm of 4 reaches about 5.7 from the centre, well inside the circle; the plain X
            // of cell 1 uses 5.
            Cross(cr, x, y, 4);
            break;
        case 8: Triangle(cr, x, y, true, false); break;
        case 9: Triangle(cr, x, y, false, false); break;
        case 10: cairo_rectangle(cr, x - 5, y - 5, 10, 10); cairo_stroke(cr); break;
        case 11: Diamond(cr, x, y, false); break;
        case 12: NoteHead(cr, x, y, 4.5, false); break;
        case 13: // quarter rest
            // One open path: three zigzag strokes and a curled tail. It is drawn with a heavier
            // pen, and the width goes back to 1.4 for the hollow shapes of other cells.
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
        // Kind 17 is the only one left for this branch. It is the two-bar form of the sign before
        // it, with the dots moved out from 7 to 11 to clear the second bar.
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
            // At y 18.5 the line of width 1 fills a single pixel row in the 36-pixel strip.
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
    // The lines lie in a picture 20 pixels wide with margins of 2. The second line, 11 long, runs
    // from 2 to 13 when left, from 4.5 to 15.5 when centred and from 7 to 18 when right; in full
    // mode the table is passed over and all four are 16 long.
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

// A black arrowhead on white, pixel-sharp: pointing up (the strokes' foot)
// or down with a short stem (the arrow that sets the width).
void MarkerArrow(cairo_t* cr, int w, int h, bool up)
{
    // Set before anything is painted, so the slanted edges have no grey pixels between black and
    // white. The function paints its own white ground, which is why its images can be listed as
    // not opaque and still have no transparent pixels.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    if (up)
    {
        cairo_move_to(cr, w / 2.0, 0);
        cairo_line_to(cr, w, h);
        cairo_line_to(cr, 0, h);
    }
    else
    {
        // The stem takes the top third and the head the rest: in the 14 x 9 picture the stem is 3
        // high and 2 wide, from x 6 to 8, and the head runs from y 3 down to its tip at (7, 9).
        const double stem = h / 3.0;
        cairo_rectangle(cr, w / 2.0 - 1, 0, 2, stem);
        cairo_fill(cr);
        cairo_move_to(cr, 0, stem);
        cairo_line_to(cr, w, stem);
        cairo_line_to(cr, w / 2.0, h);
    }
    // Closes and fills the triangle of either branch; the stem has been filled already and is no
    // longer in the path.
    cairo_close_path(cr);
    cairo_fill(cr);
}

void LineSample(cairo_t* cr, int kind, double width)
{
    // Kind 1 is dotted, 2 dashed, 3 wavy, and any other number gives a plain line. The dots grow
    // with the line: a width of 1.5 is 1.5 on and 3 off, while the dashes keep 6 on and 3 off. The
    // dash pattern is left set, which suits a context that draws one sample.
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
        // The curve is a chain of short lines, one per pixel. The sine repeats every 8 pixels and
        // swings 3 to either side of y 8, so the 44 pixels hold five and a half waves.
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
    // The numbers follow the order Play, Pause, Stop, Record in Glyph, which DrawGlyph relies on.
    // The shapes are laid out in a 32 x 32 box. Pause and stop set no colour and take the caller's
    // black; play and record set their own.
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

// A key signature on a small staff: count flats (negative) or sharps.
void FlatSign(cairo_t* cr, double x, double y)
{
    // A straight stem with a bowl on its lower right, stroked as one open path. The bowl ends at
    // (x, y - 2) on the stem, so y lies near the middle of the bowl and can be given as the staff
    // position.
    cairo_move_to(cr, x, y - 7);
    cairo_line_to(cr, x, y + 2);
    cairo_curve_to(cr, x + 4, y - 1, x + 4, y - 4, x, y - 2);
    cairo_set_line_width(cr, 1.1);
    cairo_stroke(cr);
}
void SharpSign(cairo_t* cr, double x, double y)
{
    // The two uprights are stroked first with a thin pen, then the two slanted bars with a thicker
    // one. They need separate strokes because a path has a single width.
    cairo_move_to(cr, x - 0.5, y - 5);
    cairo_line_to(cr, x - 0.5, y + 5);
    cairo_move_to(cr, x + 1.5, y - 5.5);
    cairo_line_to(cr, x + 1.5, y + 4.5);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
    cairo_move_to(cr, x - 2, y - 1);
    cairo_line_to(cr, x + 3, y - 2.5);
    cairo_move_to(cr, x - 2, y + 2.5);
    cairo_line_to(cr, x + 3, y + 1);
    cairo_set_line_width(cr, 1.3);
    cairo_stroke(cr);
}
void KeyIcon(cairo_t* cr, int count)
{
    // The icon is transparent above y 4 and below y 28; between them lies a white band with the
    // staff at 8.5 to 24.5, running to both edges of the picture.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 0, 4, 32, 24);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    for (int i = 0; i < 5; ++i)
    {
        cairo_move_to(cr, 0, 8.5 + i * 4);
        cairo_line_to(cr, 32, 8.5 + i * 4);
    }
    cairo_stroke(cr);
    // Staff steps of the accidentals in their order (treble clef), 2 pixels a step.
    static const int kSharpSteps[7] = {8, 5, 9, 6, 3, 7, 4};
    // Step 0 is the bottom line at y 24.5 and a step is half the distance between lines. The first
    // flat, step 4, lies at 24.5 - 8 = 16.5, the middle line; the first sharp, step 8, lies at
    // 8.5, the top line.
    static const int kFlatSteps[7] = {4, 7, 3, 6, 2, 5, 1};
    // The count must lie within -7 to 7, as the step tables have seven entries. At 0 the loop does
    // not run and the icon is an empty staff. main names the files by count + 7, so three flats
    // are key_4.png and no accidentals key_7.png.
    const int n = count < 0 ? -count : count;
    for (int i = 0; i < n; ++i)
    {
        // Seven signs 4 pixels apart start at 3 to 27, which just fits the width of 32. The sharps
        // go one pixel further right because their bars reach 2 pixels left of x.
        const double x = 3 + i * 4;
        if (count < 0)
            FlatSign(cr, x, 24.5 - kFlatSteps[i] * 2);
        else
            SharpSign(cr, x + 1, 24.5 - kSharpSteps[i] * 2);
    }
}

// Names for the tool-bar pictures. Play, Pause, Stop and Record must stay next to each other in
// this order, because DrawGlyph turns them into TransportIcon numbers by subtracting Play. The
// tool-bar lists in main, not this order, decide which cell a picture lands in.
enum class Glyph
{
    Cut, Copy, CopyNotes, Paste, Undo, Redo, Delete, Play, Pause, Stop, Record, First, Prev,
    Next, Last, Refresh, Home, PageMode, Ruler, Margins, Hidden, Reformat, Lyrics, Font, Bold,
    Italic, Underline, Gray, Size, NoteHead, Staccato, Legato, FlipStem, MMRest, OpenView,
    NextView, TileH, TileV, StaffTool, NoteTool, GraphicsTool, TextTool, PerfTool, PointerTool,
    ZoomTool, BarlineTool, Voice1, Voice2, Voice3, Voice4
};

void Page(cairo_t* cr, double x, double y, double w, double h)
{
    // The white fill hides what lies beneath, so of two overlapping pages the later one is in
    // front. The half-pixel shift centres the frame on pixels at scale 1, and the frame covers w +
    // 1 by h + 1 pixels. Black and a width of 1 remain set afterwards.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, x + 0.5, y + 0.5, w, h);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void Label(cairo_t* cr, const char* text, double size, bool bold, bool italic)
{
    cairo_select_font_face(cr, "Liberation Sans", italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    // The ink is centred on (8, 8), the middle of a 16 x 16 picture, rather than the advance box.
    // The bearings are the distance from the pen to the ink, and y_bearing is negative above the
    // base line: ink 9 high with a bearing of -9 puts the base line at 8 - 4.5 + 9 = 12.5.
    cairo_text_extents_t e;
    cairo_text_extents(cr, text, &e);
    cairo_move_to(cr, 8 - e.width / 2 - e.x_bearing, 8 - e.height / 2 - e.y_bearing);
    cairo_show_text(cr, text);
}

void Arrowhead(cairo_t* cr, double x, double y, bool right)
{
    // Here (x, y) is the middle of the base, and the tip lies 4 pixels further on. ArrowHead,
    // whose name differs only by a capital, takes the tip instead and adds a white rim.
    cairo_move_to(cr, x, y - 4);
    cairo_line_to(cr, right ? x + 4 : x - 4, y);
    cairo_line_to(cr, x, y + 4);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// One tool-bar image drawn in a 16 x 16 box (scaled for larger cells).
void DrawGlyph(cairo_t* cr, Glyph g)
{
    // Every glyph starts from black and a width of 1.2, whatever the one before it left. Some
    // cases scale the context or change the colour without undoing it, so the caller has to wrap
    // each call in a save and a restore, as ToolbarStrip does.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1.2);
    switch (g)
    {
    case Glyph::Cut:
        cairo_arc(cr, 5, 12, 2.5, 0, 2 * M_PI);
        // Without a new sub-path, cairo would draw a line from the end of the first circle to the
        // start of the second.
        cairo_new_sub_path(cr);
        cairo_arc(cr, 11, 12, 2.5, 0, 2 * M_PI);
        cairo_move_to(cr, 6, 10);
        cairo_line_to(cr, 11, 2);
        cairo_move_to(cr, 10, 10);
        cairo_line_to(cr, 5, 2);
        cairo_stroke(cr);
        break;
    case Glyph::Copy:
    case Glyph::CopyNotes:
        Page(cr, 2, 2, 8, 10);
        Page(cr, 6, 5, 8, 10);
        if (g == Glyph::CopyNotes)
            NoteHead(cr, 10, 12, 1.6, true);
        break;
    case Glyph::Paste:
        cairo_set_source_rgb(cr, 0.6, 0.45, 0.2);
        cairo_rectangle(cr, 2, 3, 10, 12);
        cairo_fill(cr);
        Page(cr, 7, 7, 7, 8);
        break;
    case Glyph::Undo:
    case Glyph::Redo:
    {
        const bool redo = g == Glyph::Redo;
        // Angles run clockwise on screen. The undo arc goes from the right under the centre to the
        // left, and the redo arc from the left over the top to the right. Both go 0.2 pi past the
        // side where the arrowhead sits, at (3, 9) or (13, 9).
        cairo_arc(cr, 8, 9, 5, redo ? M_PI : 0, redo ? 2.2 * M_PI : 1.2 * M_PI);
        cairo_stroke(cr);
        Arrowhead(cr, redo ? 13 : 3, 9, redo);
        break;
    }
    case Glyph::Delete:
        cairo_set_source_rgb(cr, 0.8, 0, 0);
        cairo_set_line_width(cr, 2);
        Cross(cr, 8, 8, 5);
        break;
    case Glyph::Play:
    case Glyph::Pause:
    case Glyph::Stop:
    case Glyph::Record:
        // The transport pictures fill a 32 x 32 box, so they are halved to fit this one. The
        // subtraction gives 0 for Play up to 3 for Record.
        cairo_scale(cr, 0.5, 0.5);
        TransportIcon(cr, static_cast<int>(g) - static_cast<int>(Glyph::Play));
        break;
    case Glyph::First:
    case Glyph::Last:
    case Glyph::Prev:
    case Glyph::Next:
    {
        const bool right = g == Glyph::Next || g == Glyph::Last;
        Arrowhead(cr, right ? 6 : 10, 8, right);
        if (g == Glyph::First || g == Glyph::Last)
        {
            // The bar stands one pixel beyond the arrow's tip: the right arrow ends at x 10 and
            // the bar starts at 11, the left arrow ends at 6 and the bar covers 3 to 5.
            cairo_rectangle(cr, right ? 11 : 3, 4, 2, 8);
            cairo_fill(cr);
        }
        break;
    }
    case Glyph::Refresh:
        // The arc stops short of a full turn and leaves a gap on the right, where the arrowhead
        // marks the direction.
        cairo_arc(cr, 8, 8, 5, 0.3, 1.8 * M_PI);
        cairo_stroke(cr);
        Arrowhead(cr, 12, 5, true);
        break;
    case Glyph::Home:
        cairo_move_to(cr, 2, 8);
        cairo_line_to(cr, 8, 2);
        cairo_line_to(cr, 14, 8);
        cairo_move_to(cr, 4, 7);
        cairo_line_to(cr, 4, 14);
        cairo_line_to(cr, 12, 14);
        cairo_line_to(cr, 12, 7);
        cairo_stroke(cr);
        break;
    case Glyph::PageMode: Page(cr, 3, 1, 10, 13); break;
    case Glyph::Ruler:
        cairo_rectangle(cr, 1.5, 5.5, 13, 5);
        // The marks stand at x 3, 5, 7 up to 13. The test x % 4 == 1 makes those at 5, 9 and 13
        // long, so long and short ones alternate, beginning with a short one.
        for (int x = 3; x < 14; x += 2)
        {
            cairo_move_to(cr, x + 0.5, 5.5);
            cairo_line_to(cr, x + 0.5, x % 4 == 1 ? 9 : 7.5);
        }
        cairo_stroke(cr);
        break;
    case Glyph::Margins:
        Page(cr, 2, 1, 11, 14);
        cairo_set_source_rgb(cr, 0, 0, 0.8);
        cairo_rectangle(cr, 4.5, 3.5, 7, 10);
        cairo_stroke(cr);
        break;
    case Glyph::Hidden:
        // The flattened circle is built under the scale and stroked after the restore, as in
        // NoteHead, so the line keeps one width all round.
        cairo_save(cr);
        cairo_translate(cr, 8, 8);
        cairo_scale(cr, 1, 0.5);
        cairo_arc(cr, 0, 0, 6, 0, 2 * M_PI);
        cairo_restore(cr);
        cairo_stroke(cr);
        cairo_arc(cr, 8, 8, 1.8, 0, 2 * M_PI);
        cairo_fill(cr);
        break;
    case Glyph::Reformat: Page(cr, 3, 1, 10, 13); Justify(cr, 2); break;
    case Glyph::Lyrics: Label(cr, "la", 10, false, true); break;
    case Glyph::Font: Label(cr, "A", 13, false, false); break;
    case Glyph::Bold: Label(cr, "B", 12, true, false); break;
    case Glyph::Italic: Label(cr, "I", 12, false, true); break;
    case Glyph::Underline:
        Label(cr, "U", 11, false, false);
        cairo_move_to(cr, 4, 14.5);
        cairo_line_to(cr, 12, 14.5);
        cairo_stroke(cr);
        break;
    // The grey is set before the call, since Label draws in whatever colour is current.
    case Glyph::Gray: cairo_set_source_rgb(cr, 0.55, 0.55, 0.55); Label(cr, "A", 13, true, false); break;
    case Glyph::Size: Label(cr, "aA", 10, false, false); break;
    case Glyph::NoteHead: NoteHead(cr, 8, 8, 3, true); break;
    case Glyph::Staccato: NoteHead(cr, 8, 11, 2.5, true); Dot(cr, 8, 4); break;
    case Glyph::Legato:
        NoteHead(cr, 8, 11, 2.5, true);
        cairo_move_to(cr, 4, 4.5);
        cairo_line_to(cr, 12, 4.5);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        break;
    case Glyph::FlipStem:
        NoteHead(cr, 6, 10, 2.5, true);
        cairo_move_to(cr, 8.5, 10);
        cairo_line_to(cr, 8.5, 2);
        cairo_stroke(cr);
        cairo_move_to(cr, 11, 12);
        cairo_line_to(cr, 14, 12);
        cairo_stroke(cr);
        Arrowhead(cr, 12, 8, true);
        break;
    case Glyph::MMRest:
        cairo_rectangle(cr, 3, 6, 10, 4);
        cairo_fill(cr);
        cairo_move_to(cr, 2.5, 4);
        cairo_line_to(cr, 2.5, 12);
        cairo_move_to(cr, 13.5, 4);
        cairo_line_to(cr, 13.5, 12);
        cairo_stroke(cr);
        break;
    case Glyph::OpenView: Page(cr, 1, 1, 9, 9); Page(cr, 6, 6, 9, 9); break;
    case Glyph::NextView: Page(cr, 1, 3, 9, 11); Arrowhead(cr, 11, 8, true); break;
    case Glyph::TileH: Page(cr, 1, 1, 14, 6); Page(cr, 1, 8, 14, 6); break;
    case Glyph::TileV: Page(cr, 1, 1, 6, 14); Page(cr, 8, 1, 6, 14); break;
    case Glyph::StaffTool:
        for (int i = 0; i < 5; ++i)
        {
            cairo_move_to(cr, 1, 4.5 + i * 2);
            cairo_line_to(cr, 15, 4.5 + i * 2);
        }
        cairo_set_line_width(cr, 0.8);
        cairo_stroke(cr);
        break;
    case Glyph::NoteTool:
        NoteHead(cr, 6, 12, 2.5, true);
        cairo_move_to(cr, 8.5, 12);
        cairo_line_to(cr, 8.5, 2);
        cairo_line_to(cr, 12, 6);
        cairo_stroke(cr);
        break;
    case Glyph::GraphicsTool:
        cairo_rectangle(cr, 2.5, 2.5, 7, 7);
        cairo_stroke(cr);
        cairo_arc(cr, 10, 10, 4, 0, 2 * M_PI);
        cairo_stroke(cr);
        break;
    case Glyph::TextTool: Label(cr, "T", 13, false, false); break;
    case Glyph::PerfTool: Label(cr, "mf", 10, true, true); break;
    case Glyph::PointerTool:
        // The arrow cursor is about 25 pixels high; at 0.55 it comes to about 14 and fits the box.
        // The scale ends with the caller's restore.
        cairo_scale(cr, 0.55, 0.55);
        Arrow(cr);
        break;
    case Glyph::ZoomTool:
        cairo_scale(cr, 0.5, 0.5);
        Magnifier(cr);
        break;
    case Glyph::BarlineTool:
        cairo_scale(cr, 0.5, 0.5);
        Barline(cr);
        break;
    case Glyph::Voice1: Label(cr, "1", 12, true, false); break;
    case Glyph::Voice2: Label(cr, "2", 12, true, false); break;
    case Glyph::Voice3: Label(cr, "3", 12, true, false); break;
    case Glyph::Voice4: Label(cr, "4", 12, true, false); break;
    }
}

// A tool-bar strip: one cell per image, on the button face colour.
Draw ToolbarStrip(std::vector<Glyph> glyphs, int cell)
{
    // The list is captured by value, since the returned function runs long after this call has
    // ended. A cell of 24 scales the 16 x 16 drawing by 1.5. The save and restore around each
    // glyph undo the shift, the scale and what the glyph itself left changed.
    return [glyphs, cell](cairo_t* cr) {
        for (size_t i = 0; i < glyphs.size(); ++i)
        {
            cairo_save(cr);
            cairo_translate(cr, static_cast<double>(i) * cell, 0);
            cairo_scale(cr, cell / 16.0, cell / 16.0);
            DrawGlyph(cr, glyphs[i]);
            cairo_restore(cr);
        }
    };
}

// A tool palette strip: framed cells with a small mark and the cell number
// in dots, for palettes whose pictures the tool tables draw over.
Draw PaletteStrip(int cells, int cell)
{
    // The marks repeat every eight cells: cell 10 has 10 % 8 + 1 = 3 dots and a filled head, cell
    // 11 has 4 dots and a hollow one. The head's radius grows with the cell, while the dots keep
    // their size and spacing.
    return [cells, cell](cairo_t* cr) {
        for (int i = 0; i < cells; ++i)
        {
            const double x = i * cell;
            cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
            cairo_set_line_width(cr, 1);
            cairo_rectangle(cr, x + 1.5, 1.5, cell - 3, cell - 3);
            cairo_stroke(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            NoteHead(cr, x + cell / 2.0, cell / 2.0, cell / 10.0, i % 2 == 0);
            for (int d = 0; d <= i % 8; ++d)
                Dot(cr, x + 5 + d * 3, cell - 5);
        }
    };
}

// The music font: a symbol font whose byte c is the character 0xF000 + c.
struct MusicFont
{
    // The three handles are owned here and released by the destructor, so an object of this type
    // must not be copied. Drawing functions keep references to it, so it has to outlive them as
    // well.
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    cairo_font_face_t* cairoFace = nullptr;
    bool Open(const char* path)
    {
        // The steps depend on each other and stop at the first failure. What was opened by then
        // stays in the members, and the destructor releases it. The symbol character map must be
        // selected, because the lookups below use character numbers from 0xF000 up.
        if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, path, 0, &face) != 0 ||
            FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) != 0)
            return false;
        cairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
        return cairo_font_face_status(cairoFace) == CAIRO_STATUS_SUCCESS;
    }
    ~MusicFont()
    {
        // Released in the reverse order of creation: cairo's face refers to the FreeType face,
        // which in turn belongs to the library. Handles that were never opened are null and are
        // passed over.
        if (cairoFace != nullptr)
            cairo_font_face_destroy(cairoFace);
        if (face != nullptr)
            FT_Done_Face(face);
        if (library != nullptr)
            FT_Done_FreeType(library);
    }
    // Draws the music character with its pen at (x, y) (y the baseline),
    // the em being `em` pixels.
    void Show(cairo_t* cr, int code, double x, double y, double em) const
    {
        // Code 58, for example, is looked up as 0xF03A. Index 0 means that the font has no such
        // character, and then nothing is drawn.
        const FT_UInt index = FT_Get_Char_Index(face, 0xF000u + static_cast<unsigned>(code));
        if (index == 0)
            return;
        // The save and restore keep the caller's font face and size as they were, so text and
        // music signs can be mixed. The sign takes the current source colour.
        cairo_save(cr);
        cairo_set_font_face(cr, cairoFace);
        cairo_set_font_size(cr, em);
        cairo_glyph_t glyph{index, x, y};
        cairo_show_glyphs(cr, &glyph, 1);
        cairo_restore(cr);
    }
    // The ink box of the character drawn at (0, 0).
    cairo_text_extents_t Ink(cairo_t* cr, int code, double em) const
    {
        const FT_UInt index = FT_Get_Char_Index(face, 0xF000u + static_cast<unsigned>(code));
        cairo_save(cr);
        cairo_set_font_face(cr, cairoFace);
        cairo_set_font_size(cr, em);
        cairo_glyph_t glyph{index, 0, 0};
        // Measures without drawing. The bearings give the top left corner of the ink relative to
        // the pen, with y_bearing negative for ink above the base line. Callers subtract them to
        // place the ink itself instead of the pen position.
        cairo_text_extents_t extents;
        cairo_glyph_extents(cr, &glyph, 1, &extents);
        cairo_restore(cr);
        return extents;
    }
};

// The clef picture strip: one 36 x 36 cell per clef code, the clef on a
// small staff of five lines (the C clefs differ only by the line they sit
// on), black on white.
constexpr int kClefCell = 36;
constexpr double kClefSpace = 4;       // pixels between staff lines
constexpr double kClefBottomLine = 26; // y of the staff's bottom line
// One table entry for a clef code. Codes 2, 10, 12, 13 and 14 share glyph 60 and differ in shift
// alone. At an em of 16, a shift of 2 is 2 * 16 / 4 = 8 pixels down, which is two staff spaces;
// negative values raise the sign.
struct ClefPicture
{
    int glyph;     // music font code; 0 for the letters T A B
    double shift;  // staff spaces the sign sits lower than its glyph's own place
};
// Indexed by clef code.
constexpr ClefPicture kClefPictures[16] = {
    {58, 0}, {59, 0}, {60, 0}, {61, 0}, {62, 0},  {63, 0},  {64, 0}, {65, 0},
    {66, 0}, {67, 0}, {60, 2}, {0, 0},  {60, 1}, {60, -0.5}, {60, -2}, {47, -1},
};

Draw ClefStrip(const MusicFont& font)
{
    // The font is held by reference and used when the image is written, so it must still exist
    // then. The white ground covers the grey one that Write has laid for opaque images.
    return [&font](cairo_t* cr) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (int code = 0; code < 16; ++code)
        {
            const double left = code * kClefCell;
            const ClefPicture& p = kClefPictures[code];
            // The em is four staff spaces, 16 pixels, so that a sign matches the height of the
            // staff. It starts afresh for each clef, as a tall one may reduce it below.
            double em = 4 * kClefSpace;
            // The staff moves with a clef that would leave the cell, and a
            // clef taller than the cell is drawn smaller.
            double bottomLine = kClefBottomLine;
            if (p.glyph != 0)
            {
                cairo_text_extents_t ink = font.Ink(cr, p.glyph, em);
                // A sign may be 34 pixels high, one less than the cell at either end. Ink 40 high
                // at an em of 16 brings the em down to 13.6. It is then measured again, because
                // the position worked out below needs the box of the smaller sign.
                if (ink.height > kClefCell - 2)
                {
                    em *= (kClefCell - 2) / ink.height;
                    ink = font.Ink(cr, p.glyph, em);
                }
                // Finds where the ink would lie and moves the staff when it would pass the cell's
                // margin of 1 pixel. A top at -2.4 moves everything down by ceil(3.4) = 4. Whole
                // pixels keep the staff lines sharp, and clef and staff stay together because both
                // are placed from bottomLine.
                const double baseline = bottomLine + p.shift * em / 4;
                const double top = baseline + ink.y_bearing;
                const double bottom = top + ink.height;
                if (top < 1)
                    bottomLine += std::ceil(1 - top);
                else if (bottom > kClefCell - 1)
                    bottomLine -= std::ceil(bottom - (kClefCell - 1));
            }
            cairo_set_line_width(cr, 1);
            for (int line = 0; line < 5; ++line)
            {
                // Counted upwards from the bottom line, with half a pixel added so that the line
                // fills one pixel row.
                const double y = bottomLine - line * kClefSpace + 0.5;
                cairo_move_to(cr, left + 3, y);
                cairo_line_to(cr, left + kClefCell - 3, y);
            }
            cairo_stroke(cr);
            if (p.glyph == 0)
            {
                // Tablature: the letters stacked on the staff.
                cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
                cairo_set_font_size(cr, 8);
                const char* letters[] = {"T", "A", "B"};
                for (int i = 0; i < 3; ++i)
                {
                    cairo_text_extents_t e;
                    cairo_text_extents(cr, letters[i], &e);
                    // The letters are centred on x 12 of the cell by their ink, with base lines at
                    // 15, 22.5 and 30.
                    cairo_move_to(cr, left + 12 - e.width / 2 - e.x_bearing, 15 + i * 7.5);
                    cairo_show_text(cr, letters[i]);
                }
                // Glyph 0 stands for these letters and is not a music character, so the drawing at
                // the end of the loop must be skipped.
                continue;
            }
            // The same base line as in the fitting above, worked out again because bottomLine and
            // em may have changed since.
            font.Show(cr, p.glyph, left + 8, bottomLine + p.shift * em / 4, em);
        }
    };
}

// The selection mask laid over the selected clef button with a bitwise OR:
// black keeps the picture, the blue frame and tint mark it.
void ClefSelection(cairo_t* cr)
{
    // The tint covers the whole cell first and the frame goes over it. A line of width 2 centred 1
    // pixel inside the edge fills exactly the two outermost pixels on each side.
    cairo_set_source_rgb(cr, 0, 0, 0.55);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0.3, 1);
    cairo_set_line_width(cr, 2);
    cairo_rectangle(cr, 1, 1, kClefCell - 2, kClefCell - 2);
    cairo_stroke(cr);
}

// ---- tool palette icons ----
// Every palette has its own strip, one cell per icon number its buttons
// use; each icon is drawn in a 36 x 36 box and scaled to the cell. Cells no
// button uses stay blank.

using Icon = std::function<void(cairo_t*)>;
// Side of the square that icons are laid out in, whatever the size of the cell. IconStrip scales
// by cell / 36, so a 24-pixel cell shows everything at two thirds of its size.
constexpr double kIconBox = 36;
// The usual pen, in units of the 36 box; in a 24-pixel cell it comes out about 1.07 pixels wide.
constexpr double kIconLine = 1.6;

// A music character centred in the box at the given em, shifted by (dx, dy);
// a character too large for the box is drawn smaller.
constexpr double kIconInk = 32;
void Sign(cairo_t* cr, const MusicFont& font, int code, double em, double dx = 0, double dy = 0)
{
    // The larger side of the ink decides: ink 40 wide at an em of 24 gives an em of 24 * 32 / 40 =
    // 19.2, and the box is measured again at that size. Small signs are not enlarged. The shift is
    // added after the centring, so a shifted sign can still pass the edge of the box.
    cairo_text_extents_t ink = font.Ink(cr, code, em);
    const double larger = std::max(ink.width, ink.height);
    if (larger > kIconInk)
    {
        em *= kIconInk / larger;
        ink = font.Ink(cr, code, em);
    }
    const double x = 18 - ink.width / 2 - ink.x_bearing + dx;
    const double y = 18 - ink.height / 2 - ink.y_bearing + dy;
    font.Show(cr, code, x, y, em);
}

// A word in the tests' bundled sans face, centred at (cx, cy).
void Word(cairo_t* cr, const char* text, double cx, double cy, double size, bool bold = false,
          bool italic = false)
{
    cairo_select_font_face(cr, "Liberation Sans", italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text, &e);
    // Centres the ink of the word, not its advance width, on the given point. Label does the same
    // for a fixed point in a 16 x 16 box.
    cairo_move_to(cr, cx - e.width / 2 - e.x_bearing, cy - e.height / 2 - e.y_bearing);
    cairo_show_text(cr, text);
}

void Stroke(cairo_t* cr, double width = kIconLine)
{
    // Strokes the whole current path with the dash pattern in force. A caller that sets dashes
    // therefore has to clear them again before it draws solid lines.
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

void Segment(cairo_t* cr, double x0, double y0, double x1, double y1, double width = kIconLine)
{
    // The path should be empty on entry, since Stroke takes along whatever is in it, at this
    // segment's width.
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    Stroke(cr, width);
}

void Staff(cairo_t* cr, double top, double space, double left = 3, double right = 33)
{
    // top is the first line and half a pixel is added to each: top 10 and space 4 give 10.5, 14.5,
    // 18.5, 22.5 and 26.5. The five lines are stroked together.
    for (int i = 0; i < 5; ++i)
    {
        cairo_move_to(cr, left, top + i * space + 0.5);
        cairo_line_to(cr, right, top + i * space + 0.5);
    }
    Stroke(cr, 1);
}

// A note of a value drawn from its head, a stem and a flag: head code 69..72,
// flag code 110..114 (0 for none); the head sits on the baseline y.
constexpr double kNoteEm = 20;
void Note(cairo_t* cr, const MusicFont& font, int head, int flag, double x, double y, double em = kNoteEm)
{
    font.Show(cr, head, x, y, em);
    // Heads 69 and 70 have no stem, and a flag passed with them is ignored.
    if (head == 69 || head == 70)
        return;
    // The stem stands 0.6 inside the right edge of the head's ink, so the two overlap. At an em of
    // 20 it runs from 1 above the base line to 17.5 above it, which is three and a half staff
    // spaces when the em spans four.
    const cairo_text_extents_t ink = font.Ink(cr, head, em);
    const double stemX = x + ink.x_bearing + ink.width - 0.6;
    const double stemTop = y - em * 0.875;
    Segment(cr, stemX, y - em * 0.05, stemX, stemTop, em / 16);
    // The flag's pen is set back by half the stem's width, to the stem's left edge, so that flag
    // and stem join without a gap.
    if (flag)
        font.Show(cr, flag, stemX - em / 32, stemTop, em);
}

void Dots(cairo_t* cr, int count, double x, double y)
{
    // Dots follow each other at 4.5 units: from x 19, three of them lie at 19, 23.5 and 28. Each
    // is filled on its own, so no line joins them.
    for (int i = 0; i < count; ++i)
    {
        cairo_arc(cr, x + i * 4.5, y, 1.7, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

void Hairpin(cairo_t* cr, bool opening)
{
    // Swapping the two x values turns the sign round. Opening puts the point at x 5 and the mouth,
    // 14 high, at x 31; closing is its mirror image.
    const double open = opening ? 31 : 5, closed = opening ? 5 : 31;
    cairo_move_to(cr, open, 11);
    cairo_line_to(cr, closed, 18);
    cairo_line_to(cr, open, 25);
    Stroke(cr);
}

void Curve(cairo_t* cr, double x0, double x1, double y, double height, bool dashed)
{
    // The pattern applies to the stroke below and is cleared at the end, so that a caller's next
    // line is solid. Clearing is also done when none was set, which changes nothing.
    if (dashed)
    {
        const double dash[] = {3, 2};
        cairo_set_dash(cr, dash, 2, 0);
    }
    cairo_move_to(cr, x0, y);
    // Both control points lie at the full height, which takes the curve to three quarters of it.
    // The slur at y 24 with height 14 peaks at 24 - 10.5 = 13.5.
    cairo_curve_to(cr, x0 + (x1 - x0) / 4, y - height, x1 - (x1 - x0) / 4, y - height, x1, y);
    Stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
}

void Wiggle(cairo_t* cr, double x0, double y0, double x1, double y1, int waves)
{
    // The way is divided into 2 * waves half-waves: from x 4 to 32 with 4 waves each is 3.5 long.
    // waves must be above 0 and the end points must differ, because both the step and the normal's
    // length are divided by.
    const double dx = (x1 - x0) / (2 * waves), dy = (y1 - y0) / (2 * waves);
    const double nx = -dy, ny = dx;
    const double len = std::hypot(nx, ny);
    const double ox = nx / len * 2.5, oy = ny / len * 2.5;
    cairo_move_to(cr, x0, y0);
    for (int i = 0; i < 2 * waves; ++i)
    {
        // The sign alternates, so neighbouring half-waves bulge to opposite sides of the line.
        // Their control points lie 2.5 off it, which moves the curve itself about 1.9.
        const double sign = i % 2 == 0 ? 1 : -1;
        const double ax = x0 + i * dx, ay = y0 + i * dy;
        cairo_curve_to(cr, ax + dx / 3 + sign * ox, ay + dy / 3 + sign * oy, ax + 2 * dx / 3 + sign * ox,
                       ay + 2 * dy / 3 + sign * oy, ax + dx, ay + dy);
    }
    Stroke(cr, 1.3);
}

void PointerArrow(cairo_t* cr)
{
    // The palette's own pointer, drawn on white and so without the rim of the cursor in Arrow. It
    // is placed to sit in the middle of the 36 box.
    cairo_move_to(cr, 11, 5);
    cairo_line_to(cr, 11, 27);
    cairo_line_to(cr, 16, 22);
    cairo_line_to(cr, 20, 31);
    cairo_line_to(cr, 23, 29.5);
    cairo_line_to(cr, 19, 21);
    cairo_line_to(cr, 26, 21);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void ZoomGlass(cairo_t* cr)
{
    // The circle is stroked before Segment is called, which would otherwise draw it again with the
    // thick pen of the handle.
    cairo_arc(cr, 15, 15, 8, 0, 2 * M_PI);
    Stroke(cr, 2.2);
    Segment(cr, 21, 21, 30, 30, 4);
}

void Bracket(cairo_t* cr)
{
    // The bar is filled by itself, since filling the open curves with it would close them into
    // solid shapes. The curves start at the bar's ends and are only stroked.
    cairo_rectangle(cr, 14, 6, 3.5, 24);
    cairo_fill(cr);
    cairo_move_to(cr, 14, 6);
    cairo_curve_to(cr, 18, 6, 21, 5, 23, 2);
    cairo_move_to(cr, 14, 30);
    cairo_curve_to(cr, 18, 30, 21, 31, 23, 34);
    Stroke(cr, 1.8);
}

void Brace(cairo_t* cr)
{
    // One closed outline, down the left edge and back up the right. The gap between the two passes
    // is the thickness of the brace: they meet at the ends, (22, 3) and (22, 33), and are 3 apart
    // at the middle, 12 against 15.
    cairo_move_to(cr, 22, 3);
    cairo_curve_to(cr, 10, 6, 22, 15, 12, 18);
    cairo_curve_to(cr, 22, 21, 10, 30, 22, 33);
    cairo_curve_to(cr, 13, 30, 25, 21, 15, 18);
    cairo_curve_to(cr, 25, 15, 13, 6, 22, 3);
    cairo_fill(cr);
}

// Barline kinds: 0 single, 1 double, 2 begin section, 3 end section, 4 thick,
// 5 start repeat, 6 end repeat, 7 both repeats, 8 dotted.
void BarlineKind(cairo_t* cr, int kind)
{
    // The staff's lines lie at 10.5 to 26.5, so the bars, which end at 26.5, stop on the bottom
    // line. The small functions below take the x of a bar's centre, and the cases differ just in
    // which parts they place where.
    Staff(cr, 10, 4);
    const double top = 10, bottom = 26.5;
    auto thin = [&](double x) { Segment(cr, x, top, x, bottom, 1.5); };
    auto thick = [&](double x) {
        cairo_rectangle(cr, x - 2, top, 4, bottom - top);
        cairo_fill(cr);
    };
    auto dots = [&](double x) {
        // These heights are the two spaces on either side of the middle line at 18.5.
        for (double y : {16.5, 20.5})
        {
            cairo_arc(cr, x, y, 1.5, 0, 2 * M_PI);
            cairo_fill(cr);
        }
    };
    switch (kind)
    {
    case 0: thin(18); break;
    case 1: thin(16); thin(20); break;
    case 2: thick(15); thin(21); break;
    case 3: thin(15); thick(21); break;
    case 4: thick(18); break;
    case 5: thick(13); thin(19); dots(24); break;
    case 6: dots(12); thin(17); thick(23); break;
    case 7: dots(8); thin(13); thick(18); thin(23); dots(28); break;
    case 8:
    {
        // thin draws through Segment, which obeys the dash pattern. It is cleared afterwards for
        // the tools that draw more on top of a barline.
        const double dash[] = {2, 2};
        cairo_set_dash(cr, dash, 2, 0);
        thin(18);
        cairo_set_dash(cr, nullptr, 0, 0);
        break;
    }
    }
}

// The Main palette: 0 staff tools, 1 barlines, 2 notes, 3 graphics, 4 text
// and symbols, 5 performance, 6 pointer, 7 zoom.
std::vector<Icon> MainIcons(const MusicFont& f)
{
    // An icon's number is its place in the list, so a new entry in the middle would renumber those
    // after it. Icons that need the font keep a reference to it and can only be drawn while it
    // exists; plain functions such as PointerArrow go in directly.
    return {
        [](cairo_t* cr) { Staff(cr, 9, 4.5); },
        [](cairo_t* cr) { BarlineKind(cr, 0); },
        [&f](cairo_t* cr) { Note(cr, f, 72, 114, 12, 29); },
        [](cairo_t* cr) {
            cairo_rectangle(cr, 5, 6, 14, 13);
            Stroke(cr);
            cairo_arc(cr, 22, 22, 9, 0, 2 * M_PI);
            Stroke(cr);
        },
        [](cairo_t* cr) { Word(cr, "T", 18, 18, 26); },
        [&f](cairo_t* cr) { Sign(cr, f, 172, 26); },
        PointerArrow,
        ZoomGlass,
    };
}

// Staff tools: 0 margins, 1 measure ruler, 2 MIDI setup, 3 clef, 4 time
// signature, 5 key signature, 6 staff label, 7 bracket, 8 brace.
std::vector<Icon> StaffIcons(const MusicFont& f)
{
    return {
        [](cairo_t* cr) {
            cairo_rectangle(cr, 7.5, 3.5, 21, 29);
            Stroke(cr, 1.2);
            // The dashes are for the inner rectangle alone. The outer one has been stroked
            // already, and the pattern is cleared before the icon ends.
            const double dash[] = {2, 1.5};
            cairo_set_dash(cr, dash, 2, 0);
            cairo_rectangle(cr, 11.5, 7.5, 13, 21);
            Stroke(cr, 1.2);
            cairo_set_dash(cr, nullptr, 0, 0);
        },
        [](cairo_t* cr) {
            cairo_rectangle(cr, 3.5, 12.5, 29, 11);
            Stroke(cr, 1.2);
            // Seven marks from 7.5 to 31.5 hang from the upper edge; the even ones are long and
            // the odd ones short.
            for (int i = 0; i < 7; ++i)
                Segment(cr, 7.5 + i * 4, 12.5, 7.5 + i * 4, i % 2 ? 16.5 : 19.5, 1);
        },
        [&f](cairo_t* cr) { Sign(cr, f, 184, 28); },
        [&f](cairo_t* cr) {
            // The base line at 26 and the em of 16, four times the line distance, fit the sign to
            // the staff drawn just before it.
            Staff(cr, 10, 4);
            f.Show(cr, 58, 11, 26, 16);
        },
        [&f](cairo_t* cr) {
            Staff(cr, 10, 4);
            // The same sign twice, 4 above and 4 below the centre, so that the two stand one over
            // the other on the staff.
            Sign(cr, f, 52, 16, 0, -4);
            Sign(cr, f, 52, 16, 0, 4);
        },
        [&f](cairo_t* cr) {
            Staff(cr, 10, 4);
            f.Show(cr, 218, 8, 12, 16);
            f.Show(cr, 218, 15, 18, 16);
            f.Show(cr, 218, 22, 10, 16);
        },
        [](cairo_t* cr) {
            // The staff starts at 16 to leave the left part of the box to the label.
            Staff(cr, 12, 3.5, 16, 34);
            Word(cr, "Vl.", 8.5, 19, 10);
        },
        Bracket,
        Brace,
    };
}

std::vector<Icon> Sized(size_t count)
{
    // The slots hold empty functions. IconStrip tests for that and leaves such cells white, so a
    // palette can have gaps in its numbering.
    return std::vector<Icon>(count);
}

// The Notes palette's icons by number.
std::vector<Icon> NoteIcons(const MusicFont& f)
{
    // The numbers are sparse and the icons are filled in by subject, not by number. Slots 16, 18
    // to 27 and 30 get no icon and stay blank.
    std::vector<Icon> icons = Sized(40);
    // Makes an icon for a head and a flag. The two numbers are copied into it because they end
    // with this call, while the font is shared by reference.
    auto note = [&f](int head, int flag) { return [&f, head, flag](cairo_t* cr) { Note(cr, f, head, flag, 13, 29); }; };
    icons[0] = [&f](cairo_t* cr) {
        Note(cr, f, 72, 0, 5, 27, 16);
        Sign(cr, f, 134, 18, 7, 0);
    };
    icons[1] = [&f](cairo_t* cr) { Sign(cr, f, 70, 22); };
    icons[17] = [&f](cairo_t* cr) { Sign(cr, f, 69, 22); };
    icons[2] = note(71, 0);
    icons[3] = note(72, 0);
    icons[4] = note(72, 114);
    icons[5] = note(72, 113);
    icons[6] = note(72, 112);
    icons[28] = note(72, 111);
    icons[29] = note(72, 110);
    icons[7] = [&f](cairo_t* cr) {
        f.Show(cr, 73, 5, 14, 18);
        f.Show(cr, 74, 17, 27, 18);
    };
    // The capture count = count makes a plain copy: before C++20 a name from a structured binding
    // cannot be captured directly. A copy is needed in any case, as the icon outlives the loop.
    // Slots 8, 31 and 32 get one, two and three dots.
    for (auto [icon, count] : {std::pair{8, 1}, std::pair{31, 2}, std::pair{32, 3}})
        icons[icon] = [&f, count = count](cairo_t* cr) {
            Note(cr, f, 72, 0, 6, 27);
            Dots(cr, count, 19, 25);
        };
    icons[9] = [&f](cairo_t* cr) {
        cairo_move_to(cr, 5, 16);
        cairo_line_to(cr, 5, 10);
        cairo_line_to(cr, 31, 10);
        cairo_line_to(cr, 31, 16);
        Stroke(cr, 1.2);
        Sign(cr, f, 51, 18, 0, 3);
    };
    // A small flagged note in both cases; the first also gets a stroke across its stem.
    for (auto [icon, slashed] : {std::pair{35, true}, std::pair{36, false}})
        icons[icon] = [&f, slashed = slashed](cairo_t* cr) {
            Note(cr, f, 72, 114, 13, 27, 14);
            if (slashed)
                Segment(cr, 12, 20, 24, 10, 1.3);
        };
    icons[10] = [&f](cairo_t* cr) { Sign(cr, f, 188, 26); };
    icons[11] = [&f](cairo_t* cr) { Sign(cr, f, 143, 30); };
    // The outer two signs are moved 10 to the left and right of the middle one. Each is centred by
    // its own ink first, so the distances hold whatever the widths of the signs.
    icons[12] = [&f](cairo_t* cr) {
        Sign(cr, f, 40, 18, -10);
        Sign(cr, f, 218, 18);
        Sign(cr, f, 41, 18, 10);
    };
    const std::pair<int, int> accidentals[] = {{13, 222}, {14, 218}, {33, 219}, {15, 220}, {34, 221},
                                               {37, 157}, {38, 156}};
    // The pairs give slot and music code. The slots are not in one run, since 33, 34, 37 and 38
    // lie away from 13 to 15.
    for (auto [icon, code] : accidentals)
        icons[icon] = [&f, code = code](cairo_t* cr) { Sign(cr, f, code, 24); };
    icons[39] = [&f](cairo_t* cr) {
        Note(cr, f, 72, 0, 4, 29, 16);
        Sign(cr, f, 52, 12, 8, -6);
        Sign(cr, f, 54, 12, 8, 6);
    };
    return icons;
}

// Graphics: slurs, ties, hairpins, endings, octave lines, wavy lines, shapes
// and lines.
std::vector<Icon> GraphicsIcons(const MusicFont& f)
{
    // All sixteen slots are filled below. Solid and dashed forms share one drawing and lie apart
    // in the numbering: 0 and 10 are the slurs, 1 and 11 the ties, 8 and 15 the straight lines.
    std::vector<Icon> icons = Sized(16);
    for (auto [icon, dashed] : {std::pair{0, false}, std::pair{10, true}})
        icons[icon] = [dashed = dashed](cairo_t* cr) { Curve(cr, 4, 32, 24, 14, dashed); };
    // The two heads are drawn first, and the curve spans the gap between them at a lower height
    // than the slur.
    for (auto [icon, dashed] : {std::pair{1, false}, std::pair{11, true}})
        icons[icon] = [&f, dashed = dashed](cairo_t* cr) {
            f.Show(cr, 72, 3, 24, 16);
            f.Show(cr, 72, 24, 24, 16);
            Curve(cr, 8, 28, 19, 7, dashed);
        };
    icons[2] = [](cairo_t* cr) { Hairpin(cr, true); };
    icons[13] = [](cairo_t* cr) { Hairpin(cr, false); };
    icons[3] = [](cairo_t* cr) {
        // The path starts at the foot of the left side and is left open on the right, where the
        // bracket has no hook.
        cairo_move_to(cr, 5, 28);
        cairo_line_to(cr, 5, 8);
        cairo_line_to(cr, 32, 8);
        Stroke(cr);
        Word(cr, "1.", 13, 17, 11, true);
    };
    icons[4] = [&f](cairo_t* cr) {
        f.Show(cr, 229, 3, 22, 18);
        const double dash[] = {2, 2};
        // The pattern is cleared before the hook, so the line is dashed and its end at x 32 is
        // solid.
        cairo_set_dash(cr, dash, 2, 0);
        Segment(cr, 20, 14, 32, 14, 1.2);
        cairo_set_dash(cr, nullptr, 0, 0);
        Segment(cr, 32, 14, 32, 20, 1.2);
    };
    icons[5] = [](cairo_t* cr) { Wiggle(cr, 4, 18, 32, 18, 4); };
    icons[12] = [](cairo_t* cr) { Wiggle(cr, 5, 29, 31, 7, 4); };
    icons[14] = [](cairo_t* cr) { Wiggle(cr, 18, 4, 18, 32, 4); };
    icons[6] = [](cairo_t* cr) {
        cairo_rectangle(cr, 6, 9, 24, 18);
        Stroke(cr);
    };
    icons[7] = [](cairo_t* cr) {
        // A circle of radius 1 is stretched to 13 by 9. It is stroked after the restore; under the
        // scale the pen of 1.6 would be stretched as well and blot out the box.
        cairo_save(cr);
        cairo_translate(cr, 18, 18);
        cairo_scale(cr, 13, 9);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        Stroke(cr);
    };
    icons[8] = [](cairo_t* cr) { Segment(cr, 5, 29, 31, 7); };
    icons[15] = [](cairo_t* cr) {
        const double dash[] = {3, 2};
        cairo_set_dash(cr, dash, 2, 0);
        Segment(cr, 5, 29, 31, 7);
        cairo_set_dash(cr, nullptr, 0, 0);
    };
    icons[9] = [](cairo_t* cr) {
        // The staff must come before the pattern is set, or its lines would be dashed too.
        Staff(cr, 10, 4);
        const double dash[] = {2, 1};
        cairo_set_dash(cr, dash, 2, 0);
        Segment(cr, 18, 4, 18, 32, 1.5);
        cairo_set_dash(cr, nullptr, 0, 0);
    };
    return icons;
}

void TextLines(cairo_t* cr)
{
    for (int i = 0; i < 4; ++i)
        Segment(cr, 6, 9.5 + i * 6, i == 3 ? 22 : 30, 9.5 + i * 6, 2);
}

// Text and symbols: text line, text block (and its alternate), lyric,
// rehearsal marks, chord diagram, font symbol, and repeat signs.
std::vector<Icon> TextIcons(const MusicFont& f)
{
    // Slots 0 to 12 are all filled. The framed letters at 3, 10 and 11 share one letter and differ
    // in their surround: square, circle and none.
    std::vector<Icon> icons = Sized(13);
    icons[0] = [](cairo_t* cr) {
        Word(cr, "T", 18, 16, 22);
        Segment(cr, 6, 31, 30, 31, 1.2);
    };
    icons[1] = TextLines;
    icons[12] = [](cairo_t* cr) {
        // The same lines as icon 1, with a thin frame around them to tell the two apart.
        TextLines(cr);
        cairo_rectangle(cr, 3.5, 4.5, 29, 27);
        Stroke(cr, 1);
    };
    icons[2] = [&f](cairo_t* cr) {
        Note(cr, f, 72, 0, 13, 20, 14);
        Word(cr, "la", 18, 29, 11, false, true);
    };
    icons[3] = [](cairo_t* cr) {
        cairo_rectangle(cr, 7.5, 7.5, 21, 21);
        Stroke(cr);
        Word(cr, "A", 18, 18, 15, true);
    };
    icons[10] = [](cairo_t* cr) {
        cairo_arc(cr, 18, 18, 12, 0, 2 * M_PI);
        Stroke(cr);
        Word(cr, "A", 18, 18, 15, true);
    };
    icons[11] = [](cairo_t* cr) { Word(cr, "A", 18, 18, 20, true); };
    icons[4] = [](cairo_t* cr) {
        for (int i = 0; i < 6; ++i)
            Segment(cr, 8.5 + i * 4, 8, 8.5 + i * 4, 30, 1);
        for (int i = 0; i < 5; ++i)
            Segment(cr, 8.5, 8.5 + i * 5.4, 28.5, 8.5 + i * 5.4, i == 0 ? 2 : 1);
        cairo_arc(cr, 16.5, 16.6, 1.8, 0, 2 * M_PI);
        cairo_fill(cr);
    };
    const std::pair<int, int> signs[] = {{5, 37}, {6, 226}, {7, 227}, {8, 228}, {9, 216}};
    for (auto [icon, code] : signs)
        icons[icon] = [&f, code = code](cairo_t* cr) { Sign(cr, f, code, 24); };
    return icons;
}

// Performance: dynamics, hairpin words, MIDI event, metronome mark, tempo
// changes and pedal marks.
std::vector<Icon> PerformanceIcons(const MusicFont& f)
{
    std::vector<Icon> icons = Sized(9);
    const std::pair<int, double> signs[] = {{0, 26}, {1, 20}, {2, 20}, {3, 28}, {5, 22},
                                            {6, 22}, {7, 22}, {8, 22}};
    // Indexed by icon number, while signs gives the slots to fill and the size for each. The 0 at
    // index 4 is not read, because signs has no entry for 4; that icon is drawn on its own below.
    const int codes[] = {172, 173, 174, 184, 0, 175, 176, 225, 42};
    for (auto [icon, em] : signs)
        icons[icon] = [&f, code = codes[icon], em = em](cairo_t* cr) { Sign(cr, f, code, em); };
    icons[4] = [&f](cairo_t* cr) {
        Note(cr, f, 72, 0, 3, 27, 18);
        Word(cr, "=", 24, 20, 14, true);
    };
    return icons;
}

// A strip whose cells are the glyphs of a table {icon, music code}.
std::vector<Icon> GlyphIcons(const MusicFont& f, size_t count, std::vector<std::pair<int, int>> cells,
                             double em)
{
    // The table's icon numbers index the vector directly, so each must be below count. Slots that
    // are not named stay empty and show as blank cells. Sign centres each character and shrinks it
    // if its ink exceeds the limit.
    std::vector<Icon> icons = Sized(count);
    for (auto [icon, code] : cells)
        icons[icon] = [&f, code = code, em](cairo_t* cr) { Sign(cr, f, code, em); };
    return icons;
}

std::vector<Icon> AccentIcons(const MusicFont& f)
{
    // In the first run of numbers, up to 16, the music code is the icon number plus 138; from 20
    // on it is the number plus 143. The count of 25 makes room for the highest number, 24. The
    // large em suits small marks, and Sign reduces what would not fit.
    return GlyphIcons(f, 25,
                      {{1, 139}, {2, 140}, {3, 141}, {5, 143}, {7, 145}, {9, 147}, {10, 148}, {12, 150},
                       {14, 152}, {16, 154}, {20, 163}, {21, 164}, {22, 165}, {23, 166}, {24, 167}},
                      40);
}

std::vector<Icon> OrnamentIcons(const MusicFont& f)
{
    // The music code is the icon number plus 188 throughout, so icon 14 shows 202.
    std::vector<Icon> icons =
        GlyphIcons(f, 33,
                   {{0, 188}, {1, 189}, {2, 190}, {3, 191}, {19, 207}, {14, 202}, {18, 206}, {4, 192},
                    {9, 197}, {21, 209}, {20, 208}, {25, 213}, {26, 214}, {27, 215}, {23, 211},
                    {24, 212}, {15, 203}, {16, 204}, {17, 205}, {28, 216}},
                   32);
    // Slots 22, 30 and 32 have no character in the table and are drawn as wavy lines: level,
    // upright and rising. The count of 33 is set by the last of them.
    icons[22] = [](cairo_t* cr) { Wiggle(cr, 4, 18, 32, 18, 4); };
    icons[30] = [](cairo_t* cr) { Wiggle(cr, 18, 4, 18, 32, 4); };
    icons[32] = [](cairo_t* cr) { Wiggle(cr, 5, 29, 31, 7, 4); };
    return icons;
}

std::vector<Icon> DynamicIcons(const MusicFont& f)
{
    // The code is the icon number plus 158, with one exception: icon 15 shows 167. Slot 9 is not
    // in the table and stays blank.
    return GlyphIcons(f, 16,
                      {{0, 158}, {1, 159}, {2, 160}, {3, 161}, {4, 162}, {14, 172}, {13, 171}, {12, 170},
                       {11, 169}, {10, 168}, {5, 163}, {6, 164}, {7, 165}, {8, 166}, {15, 167}},
                      26);
}

// Lyric lines 1 to 8: the line's number over a syllable line.
std::vector<Icon> LyricIcons(const MusicFont& f)
{
    std::vector<Icon> icons;
    for (int line = 0; line < 8; ++line)
        icons.push_back([&f, line](cairo_t* cr) {
            // Codes 49 to 56 are the digits 1 to 8 in ASCII order. The digit is raised by 4 to
            // leave room for the line at y 28.
            Sign(cr, f, 49 + line, 20, 0, -4);
            Segment(cr, 7, 28, 29, 28, 1.5);
        });
    return icons;
}

std::vector<Icon> BarlineIcons()
{
    // The icon number is the kind itself, so the order is that of the cases in BarlineKind.
    std::vector<Icon> icons;
    for (int kind = 0; kind < 9; ++kind)
        icons.push_back([kind](cairo_t* cr) { BarlineKind(cr, kind); });
    return icons;
}

// Barline tools: insert (a barline with a plus) and move (with arrows).
std::vector<Icon> BarlineToolIcons()
{
    return {
        [](cairo_t* cr) {
            // The plus is centred at (25, 9), to the right of the barline at 18, with arms of 4.
            BarlineKind(cr, 0);
            Segment(cr, 25, 5, 25, 13, 2);
            Segment(cr, 21, 9, 29, 9, 2);
        },
        [](cairo_t* cr) {
            BarlineKind(cr, 0);
            // The shaft runs from 6 to 30 above the staff. Arrowhead takes the middle of the base,
            // so the tips lie 4 further out, at 34 and 2, still inside the box.
            Segment(cr, 6, 5, 30, 5, 1.5);
            Arrowhead(cr, 30, 5, true);
            Arrowhead(cr, 6, 5, false);
        },
    };
}

Draw IconStrip(std::vector<Icon> icons, int cell)
{
    // The list is moved into the returned function, which owns it from then on. The white ground
    // covers the grey one that Write has laid.
    return [icons = std::move(icons), cell](cairo_t* cr) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (size_t i = 0; i < icons.size(); ++i)
        {
            if (!icons[i])
                continue;
            cairo_save(cr);
            // The clip is set in strip coordinates, before the shift and the scale. It keeps an
            // icon that passes its box from marking the neighbouring cell, and the restore lifts
            // it again, along with colour and font changes. Cells in ToolbarStrip have no such
            // clip.
            cairo_rectangle(cr, static_cast<double>(i) * cell, 0, cell, cell);
            cairo_clip(cr);
            cairo_translate(cr, static_cast<double>(i) * cell, 0);
            cairo_scale(cr, cell / kIconBox, cell / kIconBox);
            icons[i](cr);
            cairo_restore(cr);
        }
    };
}

// Joins a palette's number with its icons. The number serves to name the files, while the number
// of slots in the vector, blank ones included, sets the width of the strip.
struct PaletteIcons
{
    int paletteId;
    std::vector<Icon> icons;
};

std::vector<PaletteIcons> AllPaletteIcons(const MusicFont& f)
{
    // The number becomes part of the file names: 214 gives palette_214_24.png and
    // palette_214_36.png. The icons keep references to the font, so the list must not be drawn
    // after the font is gone.
    return {
        {1, MainIcons(f)},          {214, StaffIcons(f)},      {9, NoteIcons(f)},
        {198, GraphicsIcons(f)},    {185, TextIcons(f)},       {265, PerformanceIcons(f)},
        {250, DynamicIcons(f)},     {317, LyricIcons(f)},      {126, AccentIcons(f)},
        {151, OrnamentIcons(f)},    {239, BarlineToolIcons()}, {241, BarlineIcons()},
    };
}

// One file to write: its name within the output folder, its size in pixels, whether it gets the
// grey ground, and the drawing. The size is not derived from the drawing, so for a strip it must
// be kept equal to cells times cell width by hand.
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
    if (argc != 3)
    {
        // Wrong use ends with status 2, a font that cannot be opened or a failed write with 1.
        std::fprintf(stderr, "usage: draw_resource_images OUTDIR MUSICFONT\n");
        return 2;
    }
    const std::string dir = argv[1];
    // Declared before the image list, whose drawings refer to it: locals are destroyed in reverse
    // order, so the font goes last.
    MusicFont music;
    if (!music.Open(argv[2]))
    {
        std::fprintf(stderr, "%s: cannot be read as a font\n", argv[2]);
        return 1;
    }
    // Only collects the work. No surface exists and no drawing runs until the loop at the end of
    // main, so a drawing here must not refer to anything that ends before that.
    std::vector<Image> images = {
        {"arrow.png", 32, 32, false, Arrow},
        {"pen.png", 32, 32, false, [](cairo_t* cr) { Pen(cr, false); }},
        {"pen_mirror.png", 32, 32, false, [](cairo_t* cr) { Pen(cr, true); }},
        {"pen_alt.png", 32, 32, false, [](cairo_t* cr) {
             // The pen of pen.png with a small box added at the lower right, away from the tip at
             // the lower left.
             Pen(cr, false);
             cairo_rectangle(cr, 22.5, 24.5, 7, 5);
             Outlined(cr, 1);
         }},
        {"pen_alt_mirror.png", 32, 32, false, [](cairo_t* cr) {
             Pen(cr, true);
             // The same numbers as in the unmirrored picture. Pen has left the context mirrored,
             // which puts the box at the lower left.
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
                 // Each rail is stroked before its knob is filled. The knobs sit 6 pixels lower
                 // from one rail to the next, at y 8, 14 and 20.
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
        // Property-sheet tab icons, 16 x 16.
        {"sheet_music_metrics.png", 16, 16, false, [](cairo_t* cr) {
             NoteHead(cr, 5, 11, 2.5, true);
             cairo_move_to(cr, 7.5, 11);
             cairo_line_to(cr, 7.5, 2);
             cairo_stroke(cr);
             cairo_move_to(cr, 10, 14.5);
             cairo_line_to(cr, 16, 14.5);
             for (int x = 10; x <= 16; x += 2)
             {
                 cairo_move_to(cr, x + 0.5, 14.5);
                 cairo_line_to(cr, x + 0.5, 12);
             }
             cairo_stroke(cr);
         }},
        {"sheet_fonts.png", 16, 16, false, [](cairo_t* cr) { Label(cr, "A", 14, true, false); }},
        {"sheet_playback.png", 16, 16, false, [](cairo_t* cr) {
             cairo_move_to(cr, 4, 2);
             cairo_line_to(cr, 13, 8);
             cairo_line_to(cr, 4, 14);
             cairo_close_path(cr);
             cairo_set_source_rgb(cr, 0, 0.45, 0);
             cairo_fill(cr);
         }},
        {"sheet_part_extract.png", 16, 16, false, [](cairo_t* cr) {
             Page(cr, 1, 1, 8, 11);
             // The second page covers the lower right part of the first, and the short line is
             // drawn on it.
             Page(cr, 6, 4, 8, 11);
             cairo_move_to(cr, 8, 9.5);
             cairo_line_to(cr, 12, 9.5);
             cairo_stroke(cr);
         }},
        {"sheet_staff_size.png", 16, 16, false, [](cairo_t* cr) {
             for (int i = 0; i < 5; ++i)
             {
                 cairo_move_to(cr, 1, 3.5 + i * 2);
                 cairo_line_to(cr, 11, 3.5 + i * 2);
             }
             cairo_set_line_width(cr, 1);
             cairo_stroke(cr);
             // The staff takes the left 11 pixels, and the double arrow beside it has its tips at
             // 1 and 15.
             cairo_move_to(cr, 13.5, 2);
             cairo_line_to(cr, 13.5, 14);
             cairo_stroke(cr);
             ArrowHead(cr, 13.5, 1, 0, -1);
             ArrowHead(cr, 13.5, 15, 0, 1);
         }},
        {"sheet_measure_numbers.png", 16, 16, false, [](cairo_t* cr) { Label(cr, "12", 10, true, false); }},
        {"sheet_page_setup.png", 16, 16, false, [](cairo_t* cr) {
             Page(cr, 2, 1, 11, 14);
             cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
             cairo_rectangle(cr, 4.5, 3.5, 7, 10);
             cairo_set_line_width(cr, 1);
             cairo_stroke(cr);
         }},
        {"sheet_formatting.png", 16, 16, false, [](cairo_t* cr) {
             for (int i = 0; i < 4; ++i)
             {
                 cairo_move_to(cr, 1, 2.5 + i * 4);
                 cairo_line_to(cr, 15, 2.5 + i * 4);
             }
             cairo_set_line_width(cr, 1.5);
             cairo_stroke(cr);
         }},
        {"sheet_page_layout.png", 16, 16, false, [](cairo_t* cr) {
             Page(cr, 2, 1, 11, 14);
             for (int s = 0; s < 3; ++s)
             {
                 cairo_move_to(cr, 4, 4.5 + s * 4);
                 cairo_line_to(cr, 12, 4.5 + s * 4);
             }
             cairo_set_line_width(cr, 1.5);
             cairo_stroke(cr);
         }},
        {"icon_play.png", 32, 32, false, [](cairo_t* cr) { TransportIcon(cr, 0); }},
        {"icon_pause.png", 32, 32, false, [](cairo_t* cr) { TransportIcon(cr, 1); }},
        {"icon_stop.png", 32, 32, false, [](cairo_t* cr) { TransportIcon(cr, 2); }},
        {"icon_record.png", 32, 32, false, [](cairo_t* cr) { TransportIcon(cr, 3); }},
        {"note_heads.png", 18 * 36, 36, true, NoteHeadStrip},
        // Merged over a chosen note-head cell: black leaves the cell as it
        // is, the blue frame marks it.
        {"note_head_selected.png", 36, 36, false, [](cairo_t* cr) {
             // Write has set black, so this fills the whole cell. The picture therefore has no
             // transparent pixels although it is listed as not opaque, and no grey ground that
             // would alter the merged cell.
             cairo_paint(cr);
             cairo_set_source_rgb(cr, 0, 0, 1);
             cairo_set_line_width(cr, 2);
             cairo_rectangle(cr, 1, 1, 34, 34);
             cairo_stroke(cr);
         }},
        {"help_button.png", 20, 20, true, [](cairo_t* cr) {
             cairo_rectangle(cr, 0.5, 0.5, 19, 19);
             cairo_stroke(cr);
             TextLabel(cr, 5, 15, 14, "?");
         }},
        {"mixer_play.png", 6 * 56, 24, true, [](cairo_t* cr) {
             // Six cells: three states, raised and pressed. The width of 6 * 56 in the entry has
             // to change with this count.
             for (int c = 0; c < 6; ++c)
                 PlayCell(cr, c);
         }},
        {"mixer_stop.png", 2 * 56, 24, true, [](cairo_t* cr) {
             for (int c = 0; c < 2; ++c)
                 StopCell(cr, c);
         }},
        {"mixer_setup.png", 2 * 42, 18, true, [](cairo_t* cr) {
             for (int c = 0; c < 2; ++c)
                 SetupCell(cr, c);
         }},
        {"mixer_solo.png", 3 * 12, 12, true, [](cairo_t* cr) {
             for (int c = 0; c < 3; ++c)
                 ToggleCell(cr, c, true);
         }},
        {"mixer_mute.png", 3 * 12, 12, true, [](cairo_t* cr) {
             for (int c = 0; c < 3; ++c)
                 ToggleCell(cr, c, false);
         }},
        {"mixer_unused.png", 12, 12, true, [](cairo_t* cr) {
             cairo_set_source_rgb(cr, 0.7, 0.7, 0.7);
             cairo_rectangle(cr, 0.5, 0.5, 11, 11);
             cairo_stroke(cr);
         }},
        {"page_icons.png", 14 * 17, 22, true, [](cairo_t* cr) {
             // The strip is 14 frames wide, but frames 4 to 11 are not drawn and keep the grey
             // ground.
             for (int f : {0, 1, 2, 3, 12, 13})
                 PageIcon(cr, f);
         }},
        {"page_arrows.png", 60, 13, true, [](cairo_t* cr) {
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
                 // Four bars 14 pixels apart, from y 15 to 57, stand for the staves on the page.
                 cairo_rectangle(cr, 10, 15 + s * 14, 40, 6);
                 cairo_stroke(cr);
             }
         }},
        {"preview_left.png", 60, 80, true, [](cairo_t* cr) {
             cairo_rectangle(cr, 5.5, 5.5, 50, 70);
             cairo_stroke(cr);
             // The block runs from 8 to 48 on a page that spans 5.5 to 55.5, so the wide margin is
             // on the right.
             cairo_rectangle(cr, 8, 10, 40, 60);
             cairo_fill(cr);
         }},
        {"preview_right.png", 60, 80, true, [](cairo_t* cr) {
             cairo_rectangle(cr, 5.5, 5.5, 50, 70);
             cairo_stroke(cr);
             // The same block moved 5 pixels right, to 13 through 53, which puts the wide margin
             // on the left.
             cairo_rectangle(cr, 13, 10, 40, 60);
             cairo_fill(cr);
         }},
        // Dark, so that the window's white texts stand on it: the version at
        // base line 78, the link at 110, the maker's lines below and the
        // credit line from 310.
        {"splash.png", 440, 340, true, [](cairo_t* cr) {
             cairo_set_source_rgb(cr, 0.08, 0.12, 0.30);
             cairo_paint(cr);
             cairo_set_source_rgb(cr, 0.55, 0.62, 0.85);
             for (int i = 0; i < 5; ++i)
             {
                 cairo_move_to(cr, 250, 18.5 + i * 7);
                 cairo_line_to(cr, 420, 18.5 + i * 7);
             }
             cairo_set_line_width(cr, 1);
             cairo_stroke(cr);
             cairo_set_source_rgb(cr, 1, 1, 1);
             TextLabel(cr, 20, 50, 34, "Velmora");
         }},
        {"text_quickfont.png", 16, 16, true, [](cairo_t* cr) { TextLabel(cr, 3, 13, 13, "Q"); }},
        {"text_wordfont.png", 16, 16, true, [](cairo_t* cr) { TextLabel(cr, 2, 13, 13, "W"); }},
        {"justify_left.png", 20, 18, true, [](cairo_t* cr) { Justify(cr, 0); }},
        {"justify_centre.png", 20, 18, true, [](cairo_t* cr) { Justify(cr, 1); }},
        {"justify_full.png", 20, 18, true, [](cairo_t* cr) { Justify(cr, 2); }},
        {"justify_right.png", 20, 18, true, [](cairo_t* cr) { Justify(cr, 3); }},
        {"bullet_list.png", 20, 18, true, [](cairo_t* cr) {
             for (int i = 0; i < 3; ++i)
             {
                 cairo_move_to(cr, 7, 4.5 + i * 5);
                 cairo_line_to(cr, 18, 4.5 + i * 5);
             }
             cairo_set_line_width(cr, 1.5);
             cairo_stroke(cr);
             for (int i = 0; i < 3; ++i)
             {
                 // The three dots share one path and one fill. Without a new sub-path each, lines
                 // would join them and the fill would take in the space between.
                 cairo_new_sub_path(cr);
                 cairo_arc(cr, 3.5, 4.5 + i * 5, 1.6, 0, 6.2832);
             }
             cairo_fill(cr);
         }},
        {"line_dashed.png", 48, 16, true, [](cairo_t* cr) { LineSample(cr, 2, 1.5); }},
        {"line_dotted.png", 48, 16, true, [](cairo_t* cr) { LineSample(cr, 1, 1.5); }},
        {"line_wavy.png", 48, 16, true, [](cairo_t* cr) { LineSample(cr, 3, 1.5); }},
        {"line_solid.png", 48, 16, true, [](cairo_t* cr) { LineSample(cr, 0, 1); }},
        {"line_width2.png", 48, 16, true, [](cairo_t* cr) { LineSample(cr, 0, 2); }},
        {"line_width3.png", 48, 16, true, [](cairo_t* cr) { LineSample(cr, 0, 3); }},
        {"line_width4.png", 48, 16, true, [](cairo_t* cr) { LineSample(cr, 0, 4); }},
        {"marker_stroke.png", 9, 7, false, [](cairo_t* cr) { MarkerArrow(cr, 9, 7, true); }},
        {"marker_arrow.png", 14, 9, false, [](cairo_t* cr) { MarkerArrow(cr, 14, 9, false); }},
    };
    // Key signatures from seven flats to seven sharps.
    for (int count = -7; count <= 7; ++count)
        images.push_back({"key_" + std::to_string(count + 7) + ".png", 32, 32, false,
                          [count](cairo_t* cr) { KeyIcon(cr, count); }});
    // Tool-bar strips, small (16) and large (24) cells.
    using G = Glyph;
    // The place in a list is the cell number in the strip. A glyph listed twice takes two cells,
    // so removing one of a pair would move the pictures after it to the wrong numbers.
    const struct
    {
        const char* name;
        std::vector<Glyph> glyphs;
    } bars[] = {
        {"edit", {G::Cut, G::Copy, G::CopyNotes, G::Paste, G::Undo, G::Redo, G::Delete}},
        {"midi", {G::Play, G::Pause, G::Stop, G::Record}},
        {"goto", {G::First, G::Prev, G::Next, G::Last}},
        {"view", {G::Refresh, G::Home, G::PageMode, G::PageMode, G::Ruler, G::Ruler, G::Margins,
                  G::Margins, G::Hidden, G::Hidden, G::Reformat, G::Lyrics, G::Lyrics}},
        {"text", {G::Font, G::Bold, G::Italic, G::Underline, G::Gray, G::Size}},
        {"notes", {G::NoteHead, G::Staccato, G::Legato, G::FlipStem, G::MMRest}},
        {"window", {G::OpenView, G::NextView, G::TileH, G::TileV}},
        {"tools", {G::StaffTool, G::NoteTool, G::GraphicsTool, G::TextTool, G::PerfTool,
                   G::PointerTool, G::ZoomTool, G::BarlineTool}},
        {"voices", {G::Voice1, G::Voice1, G::Voice2, G::Voice2, G::Voice3, G::Voice3, G::Voice4,
                    G::Voice4}},
    };
    // Writes two files for each bar: edit with 7 glyphs gives toolbar_edit_16.png, 112 x 16, and
    // toolbar_edit_24.png, 168 x 24.
    for (const auto& bar : bars)
        for (int cell : {16, 24})
            images.push_back({std::string("toolbar_") + bar.name + "_" + std::to_string(cell) + ".png",
                              static_cast<int>(bar.glyphs.size()) * cell, cell, true,
                              ToolbarStrip(bar.glyphs, cell)});
    // Palette strips: 36-pixel cells for the large tools, 24 for the small.
    for (int cell : {24, 36})
        images.push_back({"palette_" + std::to_string(cell) + ".png", 32 * cell, cell, true,
                          PaletteStrip(32, cell)});
    // Each palette's own icon strip, in both button sizes.
    for (const PaletteIcons& palette : AllPaletteIcons(music))
        for (int cell : {24, 36})
            images.push_back({"palette_" + std::to_string(palette.paletteId) + "_" + std::to_string(cell) +
                                  ".png",
                              static_cast<int>(palette.icons.size()) * cell, cell, true,
                              IconStrip(palette.icons, cell)});
    // Sixteen cells for the sixteen clef codes, 576 x 36 pixels; ClefStrip loops over the same
    // number.
    images.push_back({"clef_strip.png", 16 * kClefCell, kClefCell, true, ClefStrip(music)});
    images.push_back({"clef_selection.png", kClefCell, kClefCell, true, ClefSelection});
    // The note-head strip in small cells.
    images.push_back({"note_heads_24.png", 18 * 24, 24, true, [](cairo_t* cr) {
                          // The strip is drawn in its 36-pixel layout under a scale of two thirds,
                          // so both sizes share one drawing.
                          cairo_scale(cr, 24.0 / 36.0, 24.0 / 36.0);
                          NoteHeadStrip(cr);
                      }});
    // The zoom box cursors, smallest box for the lowest zoom.
    for (int i = 0; i < 15; ++i)
        images.push_back({"zoom_box_" + std::to_string(i) + ".png", 32, 32, false,
                          [i](cairo_t* cr) { ZoomBox(cr, 2 + i); }});
    // The drawing happens here, one file after another in list order. The first file that cannot
    // be written ends the run; files written before it stay in the folder.
    for (const Image& image : images)
        if (!Write(dir, image.file, image.width, image.height, image.draw, image.opaque))
            return 1;
    return 0;
}
