// Layout passes of a full 9 x 9 page (81 cells) on a scene: refitting the flow layout to a new size, and a
// reload that takes every cell back from the reuse pool.

#include "BenchMain.h"

#include "platform/ui/CollectionView.h"

#include <QGraphicsScene>

using namespace quill;

namespace {

class Source : public CollectionViewDataSource {
public:
    int numberOfItems(CollectionView&, int) override { return 81; }
    CollectionViewCell* cellForItem(CollectionView& view, const IndexPath& path) override
    {
        return view.makeCell("Cell", path);
    }
};

// Two fits of a 9 x 9 grid, as the launcher computes them for slightly different window sizes.
CollectionViewFlowLayout fit(qreal width, qreal height)
{
    CollectionViewFlowLayout layout;
    layout.itemSize = {std::floor((width - 300) / 9 - 10), std::floor((height - 80) / 9 - 8)};
    layout.minimumInteritemSpacing = 10;
    layout.minimumLineSpacing = 8;
    const qreal inset = (width - 9 * layout.itemSize.width() - 80) / 2;
    layout.sectionInset = QMarginsF(inset, 10, inset, 10);
    return layout;
}

struct Page {
    QGraphicsScene scene;
    CollectionView* view = new CollectionView;
    Source source;

    Page()
    {
        scene.addItem(view);
        view->registerCellClass("Cell", [] { return new CollectionViewCell; });
        view->setDataSource(&source);
        view->setFlowLayout(fit(1920, 1080));
        view->setSize({1920, 1080});
        view->reloadData();
    }
};

void BM_RefitLayout81(benchmark::State& state)
{
    Page page;
    bool small = false;
    for (auto _ : state) {
        small = !small;
        const QSizeF size = small ? QSizeF(1860, 1040) : QSizeF(1920, 1080);
        page.view->setFlowLayout(fit(size.width(), size.height()));
        page.view->setSize(size);
        benchmark::DoNotOptimize(page.view->cellForItem({0, 80}));
    }
    state.counters["cells"] = double(page.view->visibleCells().size());
    if (page.view->visibleCells().size() != 81)
        state.SkipWithError("the page lost cells");
}
BENCHMARK(BM_RefitLayout81);

void BM_Reload81(benchmark::State& state)
{
    Page page;
    for (auto _ : state) {
        page.view->reloadData();
        benchmark::DoNotOptimize(page.view->cellForItem({0, 80}));
    }
    if (page.view->visibleCells().size() != 81 || !page.view->cellForItem({0, 80}))
        state.SkipWithError("the reload lost cells");
}
BENCHMARK(BM_Reload81);

} // namespace

QUILLSPAN_BENCH_MAIN()
