// Choices: lines of text in the text window that the reader clicks to pick
// where the story goes, and the commands of scripts that lay them out themselves.
#include <cmath>

#include "VelmoraLabel.h"

namespace {

const char* skipBlanks(const char* p)
{
    while (*p == ' ' || *p == '\t') p++;
    return p;
}

}  // namespace

void VelmoraLabel::resetChoices()
{
    select_links.clear();
    select_end_pos = nullptr;
}

void VelmoraLabel::readSelectLinks(const CBString& cmd, bool texts_only)
{
    for (;;) {
        SelectElt link;
        link.text = script_h.readStrValue();
        bool comma = script_h.hasMoreArgs();
        if (!texts_only) {
            if (!comma) errorAndExit((cmd + ": comma is needed here.").c_str());
            link.label = script_h.readStrValue();
            comma = script_h.hasMoreArgs();
        }
        select_links.push_back(link);

        const char* p = script_h.next_pos;
        select_end_pos = p;
        if (*p != '\n') {
            // The line goes on: with a comma the list does too, else something
            // else (a ":") ends the command here.
            if (comma && *p != '\0') continue;
            return;
        }
        // At the line end the list goes on on a line that follows a trailing
        // comma or begins with one; empty lines between are passed over.
        const char* next = nullptr;
        for (const char* q = p; *q == '\n';) {
            const char* r = skipBlanks(q + 1);
            if (*r == '\n') {
                q = r;
                continue;
            }
            if (*r == ',') {
                if (comma) errorAndExit((cmd + ": double comma.").c_str());
                next = skipBlanks(r + 1);
            } else if (comma && *r != '\0') {
                next = r;
            }
            break;
        }
        // Otherwise the script goes on at the line end behind the last item.
        if (!next) return;
        script_h.next_pos = next;
    }
}

VelmoraLabel::ButtonElt VelmoraLabel::getSelectableSentence(const CBString& text, Fontinfo* font, bool, bool nofile)
{
    AnimationInfo* anim = new AnimationInfo;
    anim->transparency_mode = AnimationInfo::text;
    anim->fit_text_area = false;
    anim->cell_count = 2;
    anim->cell_colours = {nofile ? font->nofile_colour : font->off_colour, font->on_colour};
    anim->source_text = text;
    anim->draw_rect.x = int(std::floor(double(screen_ratio1) * (font->top_x + font->pen_x) / screen_ratio2));
    anim->draw_rect.y = int(int64_t(screen_ratio1) * (font->top_y + font->pen_y) / screen_ratio2);
    anim->visible_flag = true;
    anim->update_showing();
    const float pen_x = font->pen_x;
    setupAnimationInfo(anim, font);
    // The lines stand one under the other from the pen's x.
    font->newLine();
    font->pen_x = pen_x;

    ButtonElt b;
    b.type = button_text;
    b.show_flag = 1;
    b.anim[0] = anim;
    b.select_rect = b.image_rect = anim->draw_rect;
    dirty_rect.add(b.image_rect);
    return b;
}

const VelmoraLabel::SelectElt& VelmoraLabel::selectLink(const CBString& cmd, int index)
{
    // A negative index counts as past the end.
    if (index < 0 || size_t(index) >= select_links.size()) errorAndExit((cmd + ": no select link").c_str());
    return select_links[size_t(index)];
}

int VelmoraLabel::selectCommand(const CBString& cmd)
{
    if (const int r = enterTextDisplayMode(true)) return r;

    if (wait_state_flags & wait_button) {
        // A click beside the lines, a key code, or a button with no line
        // behind it: the choice keeps waiting.
        if (clicked_button <= 0 || size_t(clicked_button) > select_links.size()) return cmd_suspend | cmd_restart;
        if (!select_voices[2].empty()) playSound(select_voices[2], sound_chunk | sound_ogg, false, channel_wave);
        wait_state_flags = 0;
        deleteButtons();
        const SelectElt link = select_links[size_t(clicked_button - 1)];
        if (cmd == "selgosub") {
            gosubReal(link.label, select_end_pos);
        } else if (cmd == "select") {
            setCurrentLabel(link.label);
        } else {
            script_h.readIntExpr().mutate(clicked_button - 1);
            cur_label = script_h.getLabelByAddress(select_end_pos);
            cur_line = script_h.getLineByAddress(select_end_pos, false);
            script_h.setCurrent(select_end_pos);
        }
        select_links.clear();
        newPage(true);
        return cmd_continue;
    }

    if (cmd == "csel") save_allowed = false;
    if (cmd == "selnum") script_h.readIntExpr();
    focused_button = no_focus;
    const float pen_x = sentence_font.pen_x;
    const int pen_y = sentence_font.pen_y;
    if (!select_voices[0].empty()) playSound(select_voices[0], sound_chunk | sound_ogg, false, channel_wave);
    select_links.clear();
    readSelectLinks(cmd, cmd == "selnum");

    if (cmd == "csel") {
        setCurrentLabel("customsel");
        return cmd_continue;
    }
    for (size_t i = 0; i < select_links.size(); i++) {
        if (select_links[i].text.empty()) continue;  // takes its number all the same
        ButtonElt b = getSelectableSentence(select_links[i].text, &sentence_font, true, false);
        newButton(int(i) + 1, button_text) = b;
    }
    setSkipMode(false);
    setAutoMode(false);
    sentence_font.pen_x = pen_x;
    sentence_font.pen_y = pen_y;
    flush(refreshMode());
    wait_state_flags = wait_button | wait_timer | wait_menu_keys;
    advancePhase(0);
    refreshMouseOverButton();
    return cmd_suspend | cmd_restart;
}

int VelmoraLabel::cselbtnCommand(const CBString&)
{
    const int index = script_h.readIntValue();
    const int no = script_h.readIntValue();
    const int x = script_h.readIntValue();
    const int y = script_h.readIntValue();
    if (index < 0 || size_t(index) >= select_links.size()) return cmd_continue;
    const CBString text = select_links[size_t(index)].text;
    if (text.empty()) return cmd_continue;
    Fontinfo f = sentence_font;
    f.top_x = x;
    f.top_y = y;
    f.setLineArea(int(std::ceil(f.StringAdvance(text.c_str()))));
    f.clear();
    ButtonElt b = getSelectableSentence(text, &f, true, false);
    newButton(no, button_text) = b;
    return cmd_continue;
}

int VelmoraLabel::cselgotoCommand(const CBString& cmd)
{
    const CBString label = selectLink(cmd, script_h.readIntValue()).label;
    setCurrentLabel(label);
    select_links.clear();
    newPage(true);
    return cmd_continue;
}

int VelmoraLabel::getcselnumCommand(const CBString&)
{
    script_h.readIntExpr().mutate(int(select_links.size()));
    return cmd_continue;
}

int VelmoraLabel::getcselstrCommand(const CBString& cmd)
{
    Expression var = script_h.readStrExpr();
    var.mutate(selectLink(cmd, script_h.readIntValue()).text);
    return cmd_continue;
}
