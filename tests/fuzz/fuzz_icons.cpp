// An application's icon file holding the input (an .icns container, a PNG or any picture Qt reads), decoded and
// drawn as a grid cell draws it: at the pixels of a 64-point tile on a 2x screen.

#include "FuzzTarget.h"

#include "platform/ui/ApplicationIcons.h"
#include "platform/ui/Images.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = quill::fuzz::scratchFolder() + QStringLiteral("/Fuzzed.app/Contents/Resources/AppIcon.icns");
    quill::fuzz::writeFile(path, quill::fuzz::input(data, size));
    constexpr double points = 64;
    constexpr double scale = 2;
    const QImage icon = quill::ApplicationIcons::decode(path, int(points * scale));
    if (!icon.isNull())
        quill::Images::renderAtScale(icon, QSizeF(points, points), scale, quill::Images::PixelRounding::Up);
    return 0;
}
