// Showing image resources on views.
#include "MurvaneUI/Images/ImageDisplay.h"
#include "MurvaneUI/Controls/Button.h"
#include "MurvaneUI/Views/Motion.h"

#include "MurvaneUI/Images/ImageAdditions.h"
#include "MurvaneUI/Images/ImageProxy.h"

#include "MurvaneCore/NotificationObservation.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QThreadPool>

#include <atomic>

namespace murvane {

namespace imagedisplay_detail {

// What a view keeps while it shows a resource: the tokens of its load, its provider load and its
// theme observation. A child of the view, so it goes (and cancels them) with the view.
class DisplayState final : public QObject
{
public:
    explicit DisplayState(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("murvane_imageDisplayState")); }
    ~DisplayState() override
    {
        // Runs when the view deletes its children, so a load still under way is told to stop once
        // the view goes.
        loadToken.cancel();
        providerToken.cancel();
        themeToken.cancel();
    }

    AnyCancellable loadToken;
    AnyCancellable providerToken;
    AnyCancellable themeToken;
    // This is the owning reference to the built-in adaptors. Load callbacks hold only weak ones,
    // so without it the adaptor would be gone before a result arrives. The adaptor points back
    // through a QPointer, so no ownership cycle forms.
    std::shared_ptr<MurvaneImageResourceDisplaying> adaptor;
    // A QIcon does not hand back the image it was made from, so the button's current image is kept
    // here for displayedImage.
    std::optional<QImage> buttonImage;

    // Finds the state among the object's direct children, or makes one, so repeated calls for one
    // view share the same tokens and adaptor. The object must not be null.
    static DisplayState *of(QObject *object)
    {
        for (QObject *child : object->children()) {
            if (auto *state = dynamic_cast<DisplayState *>(child))
                return state;
        }
        return new DisplayState(object);
    }
};

qreal scaleOf(const QWidget *widget)
{
    const qreal scale = widget->devicePixelRatioF();
    return scale > 0 ? scale : 1;
}

// Applies pending layout changes first, so a view that was just added or resized is measured at
// its real size and not at a stale one.
void layOutParent(QWidget *widget)
{
    if (QWidget *parent = widget->parentWidget(); parent && parent->layout())
        parent->layout()->activate();
}

void fadeWidgetIn(QWidget *widget, double seconds)
{
    // A widget holds one graphics effect at a time, so a widget that already has one gets no fade
    // and its effect is left alone. The negated test also turns away NaN.
    if (!(seconds > 0) || widget->graphicsEffect())
        return;
    // Linear, from nothing, on the shared motion clock (at once under reduced motion); the effect
    // goes once the image is in.
    Motion::fade(widget, 0, 0);
    Motion::fade(widget, 1, std::min(seconds, 10.0), QEasingCurve::Linear);
}

// Shows images on a QLabel. The label is held weakly, and each method that touches it checks
// first, because a load can finish after the label is gone.
class LabelDisplay final : public MurvaneImageResourceDisplaying
{
public:
    explicit LabelDisplay(QLabel *label) : m_label(label) {}
    QObject *displayObject() const override { return m_label; }
    std::optional<QImage> displayedImage() const override
    {
        if (!m_label || m_label->pixmap().isNull())
            return std::nullopt;
        return m_label->pixmap().toImage();
    }
    std::optional<QSizeF> imageSizeHint() const override
    {
        if (!m_label)
            return std::nullopt;
        layOutParent(m_label);
        const qreal scale = scaleOf(m_label);
        // The hint is in pixels, not points: a 40 × 20 label on a screen with ratio 2 gives 80 ×
        // 40.
        return QSizeF(m_label->width() * scale, m_label->height() * scale);
    }
    // With no default, a label keeps its former picture while a remote image without a placeholder
    // loads. An asynchronous provider without one clears the label instead.
    std::optional<QImage> defaultPlaceholder() const override { return std::nullopt; }
    void displayImage(const std::optional<QImage> &image) override
    {
        if (!m_label)
            return;
        // Clearing here covers both no image and a null image, so a provider that fails to make
        // its picture leaves the label empty.
        if (!image || image->isNull())
            return m_label->clear();
        QPixmap pixmap = QPixmap::fromImage(*image);
        // Remote images are decoded in pixels for the view's scale: show them at that density.
        if (image->devicePixelRatio() == 1)
            pixmap.setDevicePixelRatio(scaleOf(m_label));
        m_label->setPixmap(pixmap);
    }
    void fadeIn(double seconds) override
    {
        if (m_label)
            fadeWidgetIn(m_label, seconds);
    }

private:
    QPointer<QLabel> m_label;
};

// Shows images as a button's icon. It differs from the label in measuring a square and in always
// offering a placeholder while the button exists.
class ButtonDisplay final : public MurvaneImageResourceDisplaying
{
public:
    explicit ButtonDisplay(QAbstractButton *button) : m_button(button) {}
    QObject *displayObject() const override { return m_button; }
    std::optional<QImage> displayedImage() const override
    {
        if (!m_button)
            return std::nullopt;
        return DisplayState::of(m_button)->buttonImage;
    }
    std::optional<QSizeF> imageSizeHint() const override
    {
        if (!m_button)
            return std::nullopt;
        layOutParent(m_button);
        // Icons are square, so the shorter side counts: a 100 × 24 button at ratio 2 asks for 48 ×
        // 48 pixels.
        const qreal side = std::min(m_button->width(), m_button->height()) * scaleOf(m_button);
        return QSizeF(side, side);
    }
    std::optional<QImage> defaultPlaceholder() const override
    {
        // An empty image keeps the image's room while loading: the toolkit button's image size when
        // it has one, else 16 x 16.
        if (!m_button)
            return std::nullopt;
        QSize size(16, 16);
        if (const auto *toolkit = qobject_cast<const Button *>(m_button.data()); toolkit && toolkit->imageSize())
            size = toolkit->imageSize()->toSize();
        QImage empty(size, QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::transparent);
        return empty;
    }
    void displayImage(const std::optional<QImage> &image) override
    {
        if (!m_button)
            return;
        // A null image is stored as nothing, so displayedImage does not report an empty icon as a
        // picture.
        DisplayState::of(m_button)->buttonImage = image && !image->isNull() ? image : std::nullopt;
        m_button->setIcon(image && !image->isNull() ? QIcon(QPixmap::fromImage(*image)) : QIcon());
    }
    void fadeIn(double seconds) override
    {
        if (m_button)
            fadeWidgetIn(m_button, seconds);
    }

private:
    QPointer<QAbstractButton> m_button;
};

// Uses the resource's own pipeline when it is an ImageLoadingPipeline, else the shared one.
// Loading and removal both choose through here, so removal reaches the cache the image was loaded
// through.
std::shared_ptr<ImageLoadingPipeline> pipelineFor(const MurvaneImageResource::Remote &remote)
{
    if (auto pipeline = std::dynamic_pointer_cast<ImageLoadingPipeline>(remote.imagePipeline))
        return pipeline;
    return ImageLoadingPipeline::shared();
}

struct Call
{
    std::shared_ptr<MurvaneImageResourceDisplaying> target;
    // A plain pointer, good only for the synchronous part of a call. Callbacks that run later must
    // hold the state through a QPointer, as the theme observer does.
    DisplayState *state;
    ImageDisplayCompletion completion;

    void show(const std::optional<QImage> &image, bool isPlaceholder) const
    {
        // A given completion takes the place of displaying: the view is not touched and the caller
        // must show the image itself. The flag tells a placeholder from a final image.
        if (completion)
            completion(image, isPlaceholder);
        else
            target->displayImage(image);
    }
};

void display(const Call &call, const std::optional<MurvaneImageResource> &resource,
             std::optional<Theme::Appearance> appearance, bool topLevel);

// Shows the placeholder, then loads through the pipeline and delivers the image, the fallback or,
// failing both, what is already on view. The placeholder must come before the load, as a cached
// result may arrive inside loadImage and would otherwise be covered by it.
void displayRequest(const Call &call, const WebRequest &request, const MurvaneImageResource::Remote &remote)
{
    // The placeholder gets the same transforms as the picture, so for example its shape does not
    // jump when the real image arrives.
    const std::optional<QImage> placeholder = [&]() -> std::optional<QImage> {
        if (auto image = remote.placeholder ? remote.placeholder : call.target->defaultPlaceholder())
            return ImageDisplay::applyTransforms(*image, remote.transforms);
        return std::nullopt;
    }();
    const std::optional<QImage> failureImage = remote.fallback
            ? std::optional<QImage>(ImageDisplay::applyTransforms(*remote.fallback, remote.transforms))
            : std::nullopt;
    // Without a placeholder nothing is shown or cleared, so the view keeps its previous image
    // until the load ends.
    if (placeholder)
        call.show(placeholder, true);
    const ImageRequest imageRequest = ImageDisplay::makeImageRequest(request, remote.transforms, remote.cacheKey,
                                                                     call.target->imageSizeHint());
    const std::optional<double> fade = remote.transition ? std::optional<double>(remote.transition->fadeInDuration) : std::nullopt;
    // Shared with the callback to tell whether loadImage is still running. It is true during the
    // call and set false right after it, so a result delivered from inside the call skips the
    // fade.
    auto synchronous = std::make_shared<bool>(true);
    std::weak_ptr<MurvaneImageResourceDisplaying> weakTarget = call.target;
    const ImageDisplayCompletion completion = call.completion;
    call.state->loadToken = pipelineFor(remote)->loadImage(
            imageRequest, call.target->displayObject(),
            [weakTarget, completion, placeholder, failureImage, fade, synchronous](Result<QImage> result) {
                const auto target = weakTarget.lock();
                // When the adaptor or the view is gone, the result is dropped and the completion
                // is not called either.
                if (!target || !target->displayObject())
                    return;
                // With a completion the transition is not applied, since the view has not been
                // given the image here.
                if (result) {
                    if (completion) {
                        completion(*result, false);
                        return;
                    }
                    target->displayImage(*result);
                    // Images from the memory cache appear at once, without a transition.
                    if (fade && !*synchronous)
                        target->fadeIn(*fade);
                    return;
                }
                // The fallback counts as the final image, so the completion gets it with false and
                // no fade runs.
                if (failureImage) {
                    if (completion)
                        completion(failureImage, false);
                    else
                        target->displayImage(failureImage);
                    return;
                }
                // Without a fallback, a failed load leaves the view as it is. Only a completion
                // still has to hear about the end.
                if (completion) {
                    // What the view shows, else the placeholder standing in.
                    if (auto shown = target->displayedImage())
                        completion(shown, false);
                    else
                        completion(placeholder, true);
                }
            });
    *synchronous = false;
}

// Shows a provider's image, either made at once on the calling thread or made on the thread pool
// behind a placeholder. Unlike remote images, neither the picture nor the placeholder goes through
// transforms here.
void displayProvider(const Call &call, const MurvaneImageResource::Provider &provider)
{
    if (!provider.provider)
        return call.show(std::nullopt, false);
    if (!provider.provider->shouldLoadAsynchronously())
        return call.show(provider.provider->loadImage(), false);
    call.show(provider.placeholder ? provider.placeholder : call.target->defaultPlaceholder(), true);
    // A pool task cannot be stopped midway, so cancelling only raises this flag. It is atomic
    // because the worker reads it while another thread may set it.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    call.state->providerToken = AnyCancellable([cancelled] { cancelled->store(true); });
    std::weak_ptr<MurvaneImageResourceDisplaying> weakTarget = call.target;
    const ImageDisplayCompletion completion = call.completion;
    // The task holds the provider itself, so it survives even if the resource is replaced while
    // the image is being made.
    const std::shared_ptr<ImageProvider> source = provider.provider;
    QThreadPool::globalInstance()->start([cancelled, source, weakTarget, completion] {
        if (cancelled->load())
            return;
        // Runs on a pool thread, so a provider that asks for asynchronous loading must be able to
        // make its image away from the main thread.
        QImage image = source->loadImage();
        DispatchQueue::runOnMain(0, [cancelled, weakTarget, completion, image = std::move(image)] {
            const auto target = weakTarget.lock();
            // The flag is read again because the view may have been given another resource while
            // the image was being made. Without this, the older image would overwrite the newer
            // one.
            if (cancelled->load() || !target || !target->displayObject())
                return;
            if (completion)
                completion(image, false);
            else
                target->displayImage(image);
        });
    });
}

bool isDarkChoice(std::optional<Theme::Appearance> appearance)
{
    if (appearance)
        return *appearance == Theme::Appearance::dark;
    return Theme::current().appearance == Theme::Appearance::dark;
}

// Shows the light or dark variant now and again after each theme change. The completion is kept
// for those later rounds, so it can be called many times for one setImageResource.
void displayThemed(const Call &call, const MurvaneImageResource::Themed &themed, std::optional<Theme::Appearance> appearance)
{
    // Captures the resource by value, as the observer uses it long after the caller's reference
    // has ended. A missing variant yields nothing, which clears the view.
    auto choose = [themed](bool dark) -> std::optional<MurvaneImageResource> {
        const auto &chosen = dark ? themed.dark : themed.light;
        return chosen ? std::optional<MurvaneImageResource>(*chosen) : std::nullopt;
    };
    // Passes false for topLevel, since this is a step within the themed resource and not a new one
    // set by a caller.
    display(call, choose(isDarkChoice(appearance)), std::nullopt, false);
    std::weak_ptr<MurvaneImageResourceDisplaying> weakTarget = call.target;
    const ImageDisplayCompletion completion = call.completion;
    // The observer can outlive the view's state, so it keeps a QPointer and gives up once that is
    // null.
    QPointer<DisplayState> state = call.state;
    call.state->themeToken = Notifications::observe(Theme::didChangeNotification, nullptr, [weakTarget, completion, state, choose](const NotificationData &) {
        const auto target = weakTarget.lock();
        if (!target || !target->displayObject() || !state)
            return;
        // The appearance given at first is not consulted again: the theme decides from now on.
        display(Call{target, state, completion}, choose(isDarkChoice(std::nullopt)), std::nullopt, false);
    });
}

// The common entry for each resource kind. It first ends the work for the previous resource, then
// hands over to the function for the kind, and themed resources come back through here with their
// chosen variant.
void display(const Call &call, const std::optional<MurvaneImageResource> &resource,
             std::optional<Theme::Appearance> appearance, bool topLevel)
{
    // Only a new resource from a caller ends the theme observation. A call from the observer
    // itself must leave it in place, or the view would follow just one theme change.
    if (topLevel)
        call.state->themeToken = AnyCancellable();
    // Both loads are cancelled before anything is shown, even when the new resource is nothing.
    // Otherwise a slow load for the old resource could still put its image on the view.
    call.state->loadToken.cancel();
    call.state->loadToken = AnyCancellable();
    call.state->providerToken.cancel();
    call.state->providerToken = AnyCancellable();
    if (!resource)
        return call.show(std::nullopt, false);
    std::visit(
            [&](const auto &value) {
                using Case = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Case, MurvaneImageResource::Image>) {
                    call.show(ImageDisplay::applyTransforms(value.image, value.transforms), false);
                } else if constexpr (std::is_same_v<Case, MurvaneImageResource::Url>) {
                    WebRequest request;
                    request.url = value.url;
                    // requestOf builds its request with the same value. Keep the two in step, so
                    // that keys and removals describe the request that was really loaded.
                    request.timeoutInterval = 60;
                    displayRequest(call, request, value);
                } else if constexpr (std::is_same_v<Case, MurvaneImageResource::UrlRequest>) {
                    displayRequest(call, value.request, value);
                } else if constexpr (std::is_same_v<Case, MurvaneImageResource::Provider>) {
                    displayProvider(call, value);
                } else {
                    // This branch takes whatever the others did not name, which is the themed
                    // case. A new kind of resource needs its own branch above.
                    displayThemed(call, value, appearance);
                }
            },
            resource->value());
}

// When several server resizes are listed, the first one decides.
std::optional<QSizeF> firstServerResize(const QList<ImageTransform> &transforms)
{
    for (const ImageTransform &transform : transforms) {
        if (const auto *resize = std::get_if<ImageTransform::ResizeOnServer>(&transform.value))
            return resize->size;
    }
    return std::nullopt;
}

} // namespace imagedisplay_detail

using namespace imagedisplay_detail;

// Without a target or its view this returns without calling the completion. Callbacks hold the
// target weakly, so a caller passing its own adaptor must keep it alive until the load ends, and
// for as long as a themed resource should follow the theme.
void ImageDisplay::setImageResource(const std::shared_ptr<MurvaneImageResourceDisplaying> &target,
                                    const std::optional<MurvaneImageResource> &resource,
                                    std::optional<Theme::Appearance> appearance, ImageDisplayCompletion completion)
{
    if (!target || !target->displayObject())
        return;
    DisplayState *state = DisplayState::of(target->displayObject());
    display(Call{target, state, std::move(completion)}, resource, appearance, true);
}

// Hands back the same adaptor each time, so weak references held by running loads stay valid. It
// is replaced only if the state holds another kind. The label must not be null, which the overload
// taking a label checks first.
std::shared_ptr<MurvaneImageResourceDisplaying> ImageDisplay::displaying(QLabel *label)
{
    DisplayState *state = DisplayState::of(label);
    if (!std::dynamic_pointer_cast<LabelDisplay>(state->adaptor))
        state->adaptor = std::make_shared<LabelDisplay>(label);
    return state->adaptor;
}

std::shared_ptr<MurvaneImageResourceDisplaying> ImageDisplay::displaying(QAbstractButton *button)
{
    DisplayState *state = DisplayState::of(button);
    if (!std::dynamic_pointer_cast<ButtonDisplay>(state->adaptor))
        state->adaptor = std::make_shared<ButtonDisplay>(button);
    return state->adaptor;
}

void ImageDisplay::setImageResource(QLabel *label, const std::optional<MurvaneImageResource> &resource,
                                    std::optional<Theme::Appearance> appearance, ImageDisplayCompletion completion)
{
    if (label)
        setImageResource(displaying(label), resource, appearance, std::move(completion));
}

void ImageDisplay::setImageResource(QAbstractButton *button, const std::optional<MurvaneImageResource> &resource,
                                    std::optional<Theme::Appearance> appearance, ImageDisplayCompletion completion)
{
    if (button)
        setImageResource(displaying(button), resource, appearance, std::move(completion));
}

// Runs the transforms in list order, each on the result of the one before. A tint gives the
// picture its own colour, so it ends the template flag; otherwise the original's flag is put back,
// as a processor may return an image without it.
QImage ImageDisplay::applyTransforms(const QImage &image, const QList<ImageTransform> &transforms)
{
    if (transforms.isEmpty())
        return image;
    QImage result = image;
    bool tinted = false;
    for (const ImageTransform &transform : transforms) {
        tinted = tinted || std::holds_alternative<ImageTransform::Tint>(transform.value);
        // A transform that yields nothing is skipped and the next one works on the last good
        // result, so one failure does not lose the picture.
        if (auto processed = ImageTransforms::processor(transform).process(result))
            result = std::move(*processed);
    }
    NSImage::setTemplate(result, !tinted && NSImage::isTemplate(image));
    return result;
}

// Builds the request and its cache id. Displaying, cacheKey and removeCachedImages all go through
// here, so a change to how ids are formed reaches all three alike.
ImageRequest ImageDisplay::makeImageRequest(const WebRequest &request, const QList<ImageTransform> &transforms,
                                            const std::optional<QString> &cacheKey, const std::optional<QSizeF> &sizeHint)
{
    ImageRequest result;
    result.request = request;
    for (const ImageTransform &transform : transforms)
        result.processors.append(ImageTransforms::processor(transform));
    // The swap to the proxy address must come before the id is formed, because without a cache key
    // the id is made from this address.
    if (const auto serverSize = firstServerResize(transforms); serverSize && request.url)
        result.request.url = Url::imageProxyOrSelf(*request.url, *serverSize);
    if (sizeHint)
        result.userInfo.insert(sizeHintKey, *sizeHint);
    // The hint is part of the id, so each view size has its own entry: the key "avatar" with a
    // hint of 80 × 40 gives "avatar(80.0, 40.0)". With no hint the key is used bare, and with
    // neither a key nor an address the id stays unset.
    if (!sizeHint) {
        result.imageId = cacheKey;
    } else if (cacheKey) {
        result.imageId = *cacheKey + NSImage::sizeText(*sizeHint);
    } else if (result.request.url) {
        result.imageId = result.request.url->toString(QUrl::FullyEncoded) + NSImage::sizeText(*sizeHint);
    }
    return result;
}

namespace imagedisplay_detail {
// Rebuilds the request that displaying a remote resource would make. Images, providers and themed
// resources give nothing, even when a themed one has remote variants.
std::optional<ImageRequest> requestOf(const MurvaneImageResource &resource, const std::optional<QSizeF> &size)
{
    if (const auto *url = std::get_if<MurvaneImageResource::Url>(&resource.value())) {
        WebRequest request;
        request.url = url->url;
        request.timeoutInterval = 60;
        return ImageDisplay::makeImageRequest(request, url->transforms, url->cacheKey, size);
    }
    if (const auto *request = std::get_if<MurvaneImageResource::UrlRequest>(&resource.value()))
        return ImageDisplay::makeImageRequest(request->request, request->transforms, request->cacheKey, size);
    return std::nullopt;
}
} // namespace imagedisplay_detail

std::optional<QString> ImageResources::cacheKey(const MurvaneImageResource &resource, const std::optional<QSizeF> &size)
{
    const auto request = requestOf(resource, size);
    return request ? request->imageId : std::nullopt;
}

void ImageResources::removeCachedImages(const MurvaneImageResource &resource, qreal side)
{
    // The side must equal the hint used for display, which is in pixels: for a 24-point button at
    // ratio 2 it is 48. Entries stored for a hint that is not square have other ids and are not
    // matched.
    const auto request = requestOf(resource, QSizeF(side, side));
    if (!request)
        return;
    // Only the two remote kinds get this far, since requestOf gave nothing for the rest, so the
    // second std::get cannot throw.
    const auto &remote = std::holds_alternative<MurvaneImageResource::Url>(resource.value())
            ? static_cast<const MurvaneImageResource::Remote &>(std::get<MurvaneImageResource::Url>(resource.value()))
            : static_cast<const MurvaneImageResource::Remote &>(std::get<MurvaneImageResource::UrlRequest>(resource.value()));
    pipelineFor(remote)->removeCachedImages(*request);
}

} // namespace murvane
