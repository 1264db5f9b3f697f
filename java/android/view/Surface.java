package android.view;

/**
 * Host stand-in for the platform's drawing surface: only what the media engine's remote view
 * hands across JNI, an object with a size.
 */
public class Surface {
  private final int width;
  private final int height;

  public Surface(int width, int height) {
    this.width = width;
    this.height = height;
  }

  public int getWidth() {
    return width;
  }

  public int getHeight() {
    return height;
  }
}
